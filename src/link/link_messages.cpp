/*
 * Builds the link's user texts from fixed Russian wording and the counts, serials and system texts
 * given to it. Open, write and read failures come back as a FatalMessage, split into what failed
 * and the advice, so a program can word its own ending between them; the string forms just join
 * the two through text().
 */
#include "link/link_messages.h"

#include "link/board_link.h"
#include "link/dynamic_usb_library.h"

namespace boardlink {

namespace {

constexpr const char* kPowerCycle = "Отключите и включите заново питание устройства.";

// lead ends in a blank and countText adds one more, so a write of 15 reads "Записано  15 из" with
// two blanks; the total is always kPacketSize.
FatalMessage transferFailure(FatalMessage::Cause cause, const char* lead, std::uint32_t count) {
    return {cause, lead + countText(count) + " из " + countText(kPacketSize) + " байтов.", kPowerCycle};
}

}  // namespace

FatalMessage openFailure() {
    return {FatalMessage::Cause::Open, "Ошибка при открытии устройства.",
            "Переподключите устройство и попробуйте снова."};
}

FatalMessage writeFailure(std::uint32_t written) {
    return transferFailure(FatalMessage::Cause::Write, "Ошибка записи в USB. Записано ", written);
}

FatalMessage readFailure(std::uint32_t read) {
    return transferFailure(FatalMessage::Cause::Read, "Ошибка чтения USB. Прочитано ", read);
}

std::string writeErrorMessage(std::uint32_t written) {
    return writeFailure(written).text();
}

std::string readErrorMessage(std::uint32_t read) {
    return readFailure(read).text();
}

std::string loadFailureMessage(const LoadFailure& failure) {
    std::string text = failure.function.empty()
                           ? "Не удалось загрузить библиотеку USB «" + failure.library + "»"
                           : "В библиотеке USB «" + failure.library + "» нет функции " + failure.function;
    if (!failure.systemText.empty()) text += ": " + failure.systemText;
    // Every load failure ends with the same second line, saying the board now counts as absent.
    return text + "\r\nУстройство будет считаться отсутствующим.";
}

std::string boardNotFoundMessage(const std::string& serial, const std::vector<std::string>& present) {
    std::string text = "Плата «" + serial + "» не найдена; ";
    if (present.empty()) return text + "ни одна плата не подключена.";
    text += "подключены: ";
    for (std::size_t i = 0; i < present.size(); ++i)
        text += (i ? ", " : "") + (present[i].empty() ? std::string("(") + kNoSerialText + ")" : present[i]);
    return text + ".";
}

std::string boardAmbiguousMessage(const std::string& serial) {
    return "Плата «" + serial +
           "» не выбрана: этот серийный номер у нескольких подключённых плат. Оставьте подключённой одну из "
           "них.";
}

std::string countText(long long n) {
    // Numbers in messages keep the place of a sign: a blank for zero and up, the minus sign below.
    return n < 0 ? std::to_string(n) : " " + std::to_string(n);
}

}  // namespace boardlink
