// The link's own texts: hex digits of a byte, counts in messages, and the messages built from them.
#include <gtest/gtest.h>

#include <cstdio>

#include "link/board_link.h"
#include "link/dynamic_usb_library.h"
#include "link/link_messages.h"

namespace boardlink {
namespace {

TEST(ByteToHex, TwoUpperCaseDigitsWithLeadingZero) {
    const struct {
        std::uint8_t byte;
        const char* text;
    } cases[] = {{0, "00"}, {9, "09"}, {10, "0A"}, {171, "AB"}, {255, "FF"}, {224, "E0"}, {5, "05"}};
    for (const auto& c : cases) EXPECT_EQ(ByteToHex(c.byte), c.text) << int{c.byte};
}

TEST(ByteToHex, AgreesWithPrintfForEveryByte) {
    for (int b = 0; b < 256; ++b) {
        char expected[3];
        std::snprintf(expected, sizeof expected, "%02X", b);
        ASSERT_EQ(ByteToHex(static_cast<std::uint8_t>(b)), expected) << b;
    }
}

TEST(CountText, BlankWhereTheSignWouldStand) {
    const struct {
        long long n;
        const char* text;
    } cases[] = {{0, " 0"}, {15, " 15"}, {16, " 16"}, {-5, "-5"}, {4294967295LL, " 4294967295"}};
    for (const auto& c : cases) EXPECT_EQ(countText(c.n), c.text) << c.n;
}

TEST(FatalMessages, TwoBlanksBeforeEachCountAndNoWordOfClosing) {
    // The link's words alone: only a program that really closes (the window) says so, and adds it itself.
    EXPECT_EQ(writeErrorMessage(15),
              "Ошибка записи в USB. Записано  15 из  16 байтов. Отключите и включите заново питание устройства.");
    EXPECT_EQ(writeErrorMessage(0),
              "Ошибка записи в USB. Записано  0 из  16 байтов. Отключите и включите заново питание устройства.");
    EXPECT_EQ(readErrorMessage(15),
              "Ошибка чтения USB. Прочитано  15 из  16 байтов. Отключите и включите заново питание устройства.");
    EXPECT_EQ(openFailure().text(),
              "Ошибка при открытии устройства. Переподключите устройство и попробуйте снова.");
}

TEST(FatalMessages, SayWhatFailedApartFromWhatToDo) {
    const struct {
        FatalMessage message;
        FatalMessage::Cause cause;
        const char* failure;
        const char* advice;
    } cases[] = {
        {openFailure(), FatalMessage::Cause::Open, "Ошибка при открытии устройства.",
         "Переподключите устройство и попробуйте снова."},
        {writeFailure(3), FatalMessage::Cause::Write, "Ошибка записи в USB. Записано  3 из  16 байтов.",
         "Отключите и включите заново питание устройства."},
        {readFailure(16), FatalMessage::Cause::Read, "Ошибка чтения USB. Прочитано  16 из  16 байтов.",
         "Отключите и включите заново питание устройства."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.message.cause, c.cause) << c.failure;
        EXPECT_EQ(c.message.failure, c.failure);
        EXPECT_EQ(c.message.advice, c.advice);
    }
}

TEST(LoadFailureMessage, NamesTheFileOrTheFunctionWithTheSystemText) {
    EXPECT_EQ(loadFailureMessage({"libSiUSBXp.so", "", "libSiUSBXp.so: cannot open shared object file"}),
              "Не удалось загрузить библиотеку USB «libSiUSBXp.so»: libSiUSBXp.so: cannot open shared object "
              "file\r\nУстройство будет считаться отсутствующим.");
    EXPECT_EQ(loadFailureMessage({"SiUSBXp.dll", "SI_Open", "Не найдена указанная процедура."}),
              "В библиотеке USB «SiUSBXp.dll» нет функции SI_Open: Не найдена указанная процедура."
              "\r\nУстройство будет считаться отсутствующим.");
    // Without a system text there is no dangling colon.
    EXPECT_EQ(loadFailureMessage({"x.so", "SI_Read", ""}),
              "В библиотеке USB «x.so» нет функции SI_Read\r\nУстройство будет считаться отсутствующим.");
}

}  // namespace
}  // namespace boardlink
