// The link's own texts: hex digits of a byte, counts in messages, and the messages built from them.
#include <gtest/gtest.h>

#include <cstdio>

#include "link/board_link.h"
#include "link/dynamic_usb_library.h"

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

TEST(TransferMessages, TwoBlanksBeforeEachCount) {
    EXPECT_EQ(writeErrorMessage(15),
              "Ошибка записи в USB. Записано  15 из  16 байтов. Приложение закрывается. "
              "Отключите и включите заново питание устройства.");
    EXPECT_EQ(writeErrorMessage(0),
              "Ошибка записи в USB. Записано  0 из  16 байтов. Приложение закрывается. "
              "Отключите и включите заново питание устройства.");
    EXPECT_EQ(readErrorMessage(15),
              "Ошибка чтения USB. Прочитано  15 из  16 байтов. Приложение закрывается. "
              "Отключите и включите заново питание устройства.");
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
