/*
 * Builds the Russian texts the operations show and return, each from fixed wording plus the
 * numbers or names passed in. Profiles are named with two digits through twoDigits, and text the
 * user gave is wrapped by inQuotes. Out-of-range profile numbers go through
 * chip::messages::profileOutOfRange with a subject saying where the number came from.
 */
#include "ops/messages.h"

#include "chip/plan_messages.h"
#include "ops/request.h"

namespace ops::messages {

// The profile-range messages differ only in the subject handed to profileOutOfRange: a fixed
// phrase here, the quoted argument text below, the bare number for file entries and dumps.
std::string badProfileNumber() {
    return chip::messages::profileOutOfRange("Недопустимый номер профиля");
}

std::string badProfileArgument(std::string_view given) {
    return chip::messages::profileOutOfRange("Номер профиля " + inQuotes(given));
}

// Counts words, not packets: sent and total are those of the write request that was cut off.
std::string droppedWrite(int sent, int total, int profile) {
    return "Плата отключилась во время записи: отправлено " + std::to_string(sent) + " из " +
           std::to_string(total) + " слов. Профиль " + twoDigits(profile) + " записан не полностью.";
}

std::string stoppedWrite(int sent, int total, int profile) {
    // Three shapes: nothing sent; counts only, when the request writes no profile (-1) or every
    // word went out; otherwise counts plus the partial-profile sentence, so 3 of 11 words for
    // profile 5 ends naming "Профиль 05".
    if (sent == 0) return "Окно закрывается: запрос остановлен, плате ничего не отправлено.";
    const std::string counts =
        "Окно закрывается: отправлено " + std::to_string(sent) + " из " + std::to_string(total) + " слов.";
    if (profile < 0 || sent >= total) return counts;
    return counts + " Профиль " + twoDigits(profile) + " записан не полностью.";
}

std::string stoppedRead(int read, int total, int profile) {
    return "Окно закрывается: из профиля " + twoDigits(profile) + " считано " + std::to_string(read) +
           " из " + std::to_string(total) + " регистров.";
}

std::string boardBusy(int waitSeconds) {
    return "Плата занята другой программой: её запрос не закончился за " + std::to_string(waitSeconds) +
           " с. Ничего не отправлено; повторите, когда та программа закончит.";
}

std::string lockFailed(const std::string& reason) {
    return "Не удалось взять блокировку платы " + reason + ". Ничего не отправлено.";
}

std::string profileWhere(int profile) {
    return "Профиль " + twoDigits(profile);
}

std::string fileHasNoProfiles() {
    return "В файле профилей нет ни одного профиля.";
}

std::string entryProfileOutOfRange(int profile) {
    return chip::messages::profileOutOfRange("Файл профилей, номер профиля " + std::to_string(profile));
}

std::string entryPlanOrRegisters(int profile) {
    return profileWhere(profile) + ": нужен ровно один из ключей «plan» и «registers».";
}

std::string entryWithoutRegisters(int profile) {
    return profileWhere(profile) + ": в «registers» нет ни одного регистра.";
}

std::string entryUnknownRegister(int profile, const std::string& name) {
    return profileWhere(profile) + ": неизвестный регистр " + name + ".";
}

std::string entryWordTooLong(int profile, const std::string& name) {
    return profileWhere(profile) + ", " + name + ": слово длиннее 24 битов.";
}

// A word refusal follows the profile name after a comma, a plan refusal after a colon; the refusal
// text itself passes through unchanged.
std::string entryWordRefused(int profile, const std::string& refusal) {
    return profileWhere(profile) + ", " + refusal;
}

std::string entryPlanRefused(int profile, const std::string& refusal) {
    return profileWhere(profile) + ": " + refusal;
}

std::string entryDirect(int profile) {
    return profileWhere(profile) +
           ": режим DIRECT не записывает профиль (он задаёт выводы микросхемы), в файле профилей его нет.";
}

std::string profileGivenTwice(int profile) {
    return "Файл профилей: профиль " + twoDigits(profile) + " указан дважды.";
}

// Counts packets, the unit of a batch's sent and total, unlike the word counts of the write
// messages above.
std::string packetsSent(int sent, int total) {
    return "Отправлено " + std::to_string(sent) + " из " + std::to_string(total) + " пакетов.";
}

std::string rowForm(std::string_view row) {
    return "Строка " + inQuotes(row) + ": нужно ИМЯ=СЛОВО, имя R00–R0A или R0C, например R08=844680.";
}

std::string rowWord(std::string_view row) {
    return "Строка " + inQuotes(row) + ": слово — ровно шесть шестнадцатеричных цифр.";
}

std::string rowRefused(std::string_view row, const std::string& reason) {
    return "Строка " + inQuotes(row) + ": " + reason;
}

std::string dumpProfileOutOfRange(int profile) {
    return chip::messages::profileOutOfRange("Номер профиля " + std::to_string(profile));
}

// wordText is quoted as given; the caller formats the word.
std::string strayReply(int profile, const std::string& registerName, const std::string& wordText) {
    return profileWhere(profile) + ", " + registerName + ": плата вернула слово " + inQuotes(wordText) +
           " с адресом другого регистра; файл не записан.";
}

// reason is one of the three texts below, which start in lower case because they follow the colon
// after the quoted list.
std::string badProfileList(std::string_view given, const std::string& reason) {
    return "Список профилей " + inQuotes(given) + ": " + reason;
}

std::string profileListForm() {
    return "нужны номера от 0 до 31 и диапазоны через дефис, через запятую (например, 0-31 или 0,3,8-11).";
}

// The range part is echoed unquoted, blanks included.
std::string profileListBackwards(std::string_view range) {
    return "диапазон " + std::string(range) + " идёт в обратную сторону.";
}

std::string profileListTwice(int profile) {
    return "профиль " + twoDigits(profile) + " указан дважды.";
}

// Gives only the count line; difference below names one register with the file's and the
// read-back's texts, both formatted by the caller.
std::string differencesFound(std::size_t count) {
    return "Проверка нашла расхождений: " + std::to_string(count) + ".";
}

std::string difference(int profile, const std::string& registerName, const std::string& expected,
                       const std::string& actual) {
    return profileWhere(profile) + ", " + registerName + ": в файле " + expected + ", считано " + actual +
           ".";
}

}  // namespace ops::messages
