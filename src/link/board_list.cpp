#include "link/board_list.h"

#include <cstring>

namespace boardlink {

std::string productString(UsbLibrary& usb, std::uint32_t index, std::uint32_t option) {
    // One byte more than the library may fill, so the text always ends.
    char buffer[kProductStringBufferSize + 1] = {};
    if (usb.GetProductString(index, buffer, option) != 0) return {};
    return std::string(buffer, strnlen(buffer, kProductStringBufferSize));
}

std::vector<AttachedBoard> listBoards(UsbLibrary& usb) {
    std::uint32_t count = 0;
    std::vector<AttachedBoard> boards;
    if (usb.GetNumDevices(&count) != 0) return boards;
    for (std::uint32_t i = 0; i < count; ++i)
        boards.push_back(
            {i, productString(usb, i, kSerialNumberOption), productString(usb, i, kDescriptionOption)});
    return boards;
}

}  // namespace boardlink
