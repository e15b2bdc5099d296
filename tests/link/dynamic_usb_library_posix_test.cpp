// The run-time loader against shared libraries of our own: one with all seven functions, seven that each
// lack one of them, and a file that does not exist.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "link/board_link.h"
#include "link/dynamic_usb_library.h"
#include "link/fake_lib/fake_siusbxp_state.h"
#include "link/loader_expectations.h"
#include "link/recording_notice.h"

namespace boardlink {
namespace {

enum FakeFunction { GetNumDevicesFn, GetProductStringFn, SetTimeoutsFn, OpenFn, WriteFn, ReadFn, CloseFn };

/// True when the process has the library loaded right now (asks without loading it).
bool isLoaded(const char* path) {
    void* h = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}

/// Runs `check` with the fake library's record of calls; the library must already be loaded.
template <typename Check>
void withFakeState(Check check) {
    void* h = dlopen(FAKE_USB_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(h, nullptr);
    auto state = reinterpret_cast<FakeStateFunction>(dlsym(h, kFakeStateFunction));
    ASSERT_NE(state, nullptr);
    check(*state());
    dlclose(h);
}

TEST(DynamicUsbLibrary, LoadsOnTheFirstCallAndForwardsEveryOperation) {
    std::vector<LoadFailure> failures;
    {
        DynamicUsbLibrary usb(FAKE_USB_LIBRARY_PATH, [&](const LoadFailure& f) { failures.push_back(f); });
        EXPECT_FALSE(isLoaded(FAKE_USB_LIBRARY_PATH));
        usb.Close(0);  // a close before anything else has nothing of the library's to close
        EXPECT_FALSE(isLoaded(FAKE_USB_LIBRARY_PATH));

        std::uint32_t count = 0;
        ASSERT_EQ(usb.GetNumDevices(&count), 0);
        EXPECT_TRUE(isLoaded(FAKE_USB_LIBRARY_PATH));
        EXPECT_EQ(count, 1u);
        std::array<char, kProductStringBufferSize> product{};
        EXPECT_EQ(usb.GetProductString(0, product.data(), 0), 0);
        EXPECT_STREQ(product.data(), "FAKE-1");
        EXPECT_EQ(usb.SetTimeouts(10000, 9000), 0);
        UsbHandle handle = 1;
        ASSERT_EQ(usb.Open(0, &handle), 0);
        EXPECT_EQ(handle, UsbHandle{0x5150});
        const std::array<std::uint8_t, 16> request{0x8F, 0xE0, 0x00, 0x0C, 4,  5,  6,  7,
                                                   8,    9,    10,   11,   12, 13, 14, 15};
        std::uint32_t written = 0;
        EXPECT_EQ(usb.Write(handle, request.data(), 16, &written, nullptr), 0);
        EXPECT_EQ(written, 16u);
        std::array<std::uint8_t, 16> reply{};
        std::uint32_t read = 0;
        EXPECT_EQ(usb.Read(handle, reply.data(), 16, &read, nullptr), 0);
        EXPECT_EQ(read, 16u);
        EXPECT_EQ(reply[3], 0x0C);
        EXPECT_EQ(usb.Close(handle), 0);
        EXPECT_NE(usb.Close(handle), 0);  // the library's own answer for a closed handle comes through

        withFakeState([&](const FakeSiUsbXpState& s) {
            EXPECT_EQ(s.calls[GetNumDevicesFn], 1u);
            EXPECT_EQ(s.calls[GetProductStringFn], 1u);
            EXPECT_EQ(s.calls[SetTimeoutsFn], 1u);
            EXPECT_EQ(s.calls[OpenFn], 1u);
            EXPECT_EQ(s.calls[WriteFn], 1u);
            EXPECT_EQ(s.calls[ReadFn], 1u);
            EXPECT_EQ(s.calls[CloseFn], 2u);
            EXPECT_EQ(s.readTimeout, 10000u);
            EXPECT_EQ(s.writeTimeout, 9000u);
            EXPECT_EQ(s.handleIn, reinterpret_cast<void*>(1));
            EXPECT_EQ(std::vector<std::uint8_t>(s.lastWrite, s.lastWrite + 16),
                      std::vector<std::uint8_t>(request.begin(), request.end()));
        });
        EXPECT_TRUE(usb.loaded());
    }
    EXPECT_TRUE(failures.empty());
    EXPECT_FALSE(isLoaded(FAKE_USB_LIBRARY_PATH));  // released with the loader
}

TEST(DynamicUsbLibrary, BoardLinkOpensWritesAndReadsThroughIt) {
    DynamicUsbLibrary usb(FAKE_USB_LIBRARY_PATH);
    RecordingMessageSink messages;
    RecordingProgramEnd end;
    BoardLink link{usb, messages, end};

    ASSERT_TRUE(link.OpenBoardConnection());
    EXPECT_EQ(link.DeviceHandle, UsbHandle{0x5150});
    link.sendPacket(std::vector<std::uint8_t>{0x0F, 0x84, 0x06, 0x48});
    link.CloseBoardConnection();
    std::string b1, b2, b3;
    ASSERT_TRUE(link.ReadRegisterWord(0x0A, b1, b2, b3));
    EXPECT_EQ(b1 + b2 + b3, "A1B20A");

    EXPECT_TRUE(messages.messages.empty());
    EXPECT_TRUE(end.exitCodes.empty());
    withFakeState([](const FakeSiUsbXpState& s) {
        // Two brackets, one packet with its own presence check, one read-back.
        EXPECT_EQ(s.calls[GetNumDevicesFn], 3u);
        EXPECT_EQ(s.calls[GetProductStringFn], 3u);
        EXPECT_EQ(s.calls[SetTimeoutsFn], 2u);
        EXPECT_EQ(s.calls[OpenFn], 2u);
        EXPECT_EQ(s.calls[WriteFn], 2u);
        EXPECT_EQ(s.calls[ReadFn], 1u);
        EXPECT_EQ(s.calls[CloseFn], 2u);
        EXPECT_EQ(s.lastWrite[0], 0x8F);
        EXPECT_EQ(s.lastWrite[3], 0x0A);
        EXPECT_EQ(s.lastWrite[4], 0x00);  // the R08 packet's bytes 4..15 were zero
    });
}

TEST(DynamicUsbLibrary, MissingFileIsReportedOnceAndTheBoardCountsAbsent) {
    const std::string path = "/nonexistent-pll-panel-test/libSiUSBXp.so";
    std::vector<LoadFailure> failures;
    DynamicUsbLibrary usb(path, [&](const LoadFailure& f) { failures.push_back(f); });
    RecordingMessageSink messages;
    RecordingProgramEnd end;
    BoardLink link{usb, messages, end};

    link.OpenBoardConnection();
    link.sendPacket(std::vector<std::uint8_t>{0x0F, 0x01});
    link.CloseBoardConnection();
    EXPECT_EQ(messages.texts(), std::vector<std::string>{kMsgDeviceNotFound});
    EXPECT_TRUE(end.exitCodes.empty());
    expectEveryOperationFails(usb);

    ASSERT_EQ(failures.size(), 1u);  // no second try in this run
    EXPECT_EQ(failures[0].library, path);
    EXPECT_EQ(failures[0].function, "");
    EXPECT_NE(failures[0].systemText.find(path), std::string::npos) << failures[0].systemText;
    const std::string message = loadFailureMessage(failures[0]);
    EXPECT_NE(message.find("«" + path + "»"), std::string::npos) << message;
    EXPECT_NE(message.find(failures[0].systemText), std::string::npos) << message;
}

TEST(DynamicUsbLibrary, LibraryWithoutAnyOneFunctionIsNotUsedAtAll) {
    // Each library lacks one of the seven; all the others it has would work.
    for (const char* function : {"SI_GetNumDevices", "SI_GetProductString", "SI_SetTimeouts", "SI_Open",
                                 "SI_Write", "SI_Read", "SI_Close"}) {
        SCOPED_TRACE(function);
        const std::string path = std::string(FAKE_USB_LACKING_DIR) + "/libSiUSBXpFakeWithout" + function + ".so";
        std::vector<LoadFailure> failures;
        {
            DynamicUsbLibrary usb(path, [&](const LoadFailure& f) { failures.push_back(f); });
            // The library's own SI_GetNumDevices (where it has one) would succeed; refused, it is not
            // even called, and the library is let go at once.
            expectEveryOperationFails(usb);
            EXPECT_FALSE(isLoaded(path.c_str()));
        }
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].library, path);
        EXPECT_EQ(failures[0].function, function);
        EXPECT_NE(failures[0].systemText.find(function), std::string::npos) << failures[0].systemText;
        EXPECT_NE(loadFailureMessage(failures[0]).find(std::string("нет функции ") + function),
                  std::string::npos);
    }
}

}  // namespace
}  // namespace boardlink
