#pragma once
// What a library that could not be loaded must look like to the link, on every platform's loader.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "link/dynamic_usb_library.h"

namespace boardlink {

/// Every operation fails, transfers nothing and gives no handle.
inline void expectEveryOperationFails(DynamicUsbLibrary& usb) {
    std::uint32_t count = 7;
    EXPECT_NE(usb.GetNumDevices(&count), 0);
    EXPECT_EQ(count, 0u);
    char product[kProductStringBufferSize] = {};
    EXPECT_NE(usb.GetProductString(0, product, 0), 0);
    EXPECT_NE(usb.SetTimeouts(10000, 10000), 0);
    UsbHandle handle = 1;
    EXPECT_NE(usb.Open(0, &handle), 0);
    EXPECT_EQ(handle, 1u);
    std::array<std::uint8_t, 16> buffer{};
    std::uint32_t n = 5;
    EXPECT_NE(usb.Write(handle, buffer.data(), 16, &n, nullptr), 0);
    EXPECT_EQ(n, 0u);
    n = 5;
    EXPECT_NE(usb.Read(handle, buffer.data(), 16, &n, nullptr), 0);
    EXPECT_EQ(n, 0u);
    EXPECT_NE(usb.Close(handle), 0);
    EXPECT_FALSE(usb.loaded());
}

}  // namespace boardlink
