#pragma once
// The messages the operations end with, beyond the link's own and the press's (chip/plan_messages.h):
// a profile out of range, the board busy or gone part-way, the checks of a profile file's entries and
// what a batch found. Every text lives in messages.cpp, so their wording can be read and corrected in
// one place. (A profile file's JSON form is refused by messages of its own, in profile_file.cpp, beside
// the parser that finds the fault.)
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "chip/register_words.h"

namespace ops::messages {

/// A profile number given to an operation outside 0..31: it would run into the address nibble of the word.
std::string badProfileNumber();
/// A profile number given as text that is none (the one rule every face uses).
std::string badProfileArgument(std::string_view given);
/// "Плата отключилась во время записи: отправлено S из T слов. Профиль PP записан не полностью."
std::string droppedWrite(int sent, int total, int profile);
/// A request stopped before its next packet because the window is closing: how far it got ("Профиль PP
/// записан не полностью." when words of profile `profile` went out; -1: a request that writes no profile).
std::string stoppedWrite(int sent, int total, int profile);
/// A read-back of profile `profile` stopped because the window is closing, after `read` of `total` registers.
std::string stoppedRead(int read, int total, int profile);
/// Another program kept the board past the wait.
std::string boardBusy(int waitSeconds);
/// The board's lock could not be taken at all, for `reason`.
std::string lockFailed(const std::string& reason);

/// "Профиль 05": how the checks and the batches name a profile.
std::string profileWhere(int profile);

/// The checks of a profile file's entries.
std::string fileHasNoProfiles();
std::string entryProfileOutOfRange(int profile);
std::string entryPlanOrRegisters(int profile);
std::string entryWithoutRegisters(int profile);
std::string entryUnknownRegister(int profile, const std::string& name);
std::string entryWordTooLong(int profile, const std::string& name);
/// `refusal` of a word the entry holds (another register's address, a word no profile may hold).
std::string entryWordRefused(int profile, const std::string& refusal);
/// `refusal` of an entry's plan (its request or its press).
std::string entryPlanRefused(int profile, const std::string& refusal);
std::string entryDirect(int profile);
std::string profileGivenTwice(int profile);

/// A dump asked for a profile number outside 0..31.
std::string dumpProfileOutOfRange(int profile);
/// A dump got a reply from another register than the one it asked for.
std::string strayReply(int profile, const std::string& registerName, const std::string& wordText);
/// A profile list text ("0-31") refused: `reason` is one of the three below.
std::string badProfileList(std::string_view given, const std::string& reason);
std::string profileListForm();
std::string profileListBackwards(std::string_view range);
std::string profileListTwice(int profile);

/// How far a request that failed got: "Отправлено 2 из 11 пакетов."
std::string packetsSent(int sent, int total);

/// A register row ("R02=20003C", as write-regs and the SCPI face take one) that is no NAME=WORD.
std::string rowForm(std::string_view row);
/// A row whose word is not six hex digits.
std::string rowWord(std::string_view row);
/// A row refused for `reason` (another register's address, a register given twice, a word no profile holds).
std::string rowRefused(std::string_view row, const std::string& reason);

/// A verify that found `count` registers reading back different.
std::string differencesFound(std::size_t count);
/// One of them: "Профиль 05, R02: в файле 20003C, считано 20003D."
std::string difference(int profile, const std::string& registerName, const std::string& expected,
                       const std::string& actual);

}  // namespace ops::messages
