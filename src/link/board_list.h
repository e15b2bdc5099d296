#pragma once
// The boards attached to the machine, as the USB library numbers them: every face's list of boards, and
// the choice of one by its serial number, start here.
#include <cstdint>
#include <string>
#include <vector>

#include "link/usb_library.h"

namespace boardlink {

/// SI_GetProductString's options: the serial number and the description.
inline constexpr std::uint32_t kSerialNumberOption = 0;
inline constexpr std::uint32_t kDescriptionOption = 1;

/// One attached board.
struct AttachedBoard {
    std::uint32_t index = 0;  ///< the library's device number, as SI_Open takes it
    std::string serial;       ///< empty when the library did not answer it
    std::string description;  ///< the library's description of the device, as text; empty likewise
};

/// A string of device `index`: "" when the query fails. The answer ends at its first zero byte, or at
/// the end of the buffer for a library that fills it all.
std::string productString(UsbLibrary& usb, std::uint32_t index, std::uint32_t option);

/// Enumerates the attached boards: the count, then each one's serial number and description. A failed
/// count lists nothing (the library reports no board that way); a failed string lists the board with
/// that string empty rather than dropping it.
std::vector<AttachedBoard> listBoards(UsbLibrary& usb);

}  // namespace boardlink
