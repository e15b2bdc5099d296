#pragma once
// The link's user texts, in one place: the board not found, a failed open, write or read, a library that
// cannot be loaded, and the count text they share. A failed transfer's message says what failed and
// what to do; a program that closes because of it says so between the two (FatalWording), one that goes
// on after it (pll-ctl, the Python module) does not.
#include <cstdint>
#include <string>
#include <vector>

namespace boardlink {

struct LoadFailure;

inline constexpr const char* kMsgDeviceNotFound = "Устройство не найдено.";

/// A failure after which the link makes no further library call, as the user is told of it.
struct FatalMessage {
    enum class Cause { Open, Write, Read };
    Cause cause = Cause::Open;
    /// What failed: "Ошибка записи в USB. Записано  15 из  16 байтов."
    std::string failure;
    /// What the user should do: "Отключите и включите заново питание устройства."
    std::string advice;
    /// The two in that order, one blank between them.
    std::string text() const { return failure + " " + advice; }
};

FatalMessage openFailure();
/// After a failed or short write; `written` is the count the library reported.
FatalMessage writeFailure(std::uint32_t written);
/// After a failed or short read; `read` is the count the library reported.
FatalMessage readFailure(std::uint32_t read);

/// The texts of the two as a program that goes on after them shows them.
std::string writeErrorMessage(std::uint32_t written);
std::string readErrorMessage(std::uint32_t read);

/// How a program words a fatal failure just before it ends; without one the link shows text().
class FatalWording {
  public:
    virtual ~FatalWording() = default;
    virtual std::string text(const FatalMessage& message) const = 0;
};

/// What the user is told when the USB library cannot be loaded: the missing file or function, the
/// system's own text, and that the board is treated as absent from now on.
std::string loadFailureMessage(const LoadFailure& failure);

/// A board chosen by serial number is not among those attached: names the serial asked for and the
/// serials present («Плата «X» не найдена; подключены: A1, B2.»), or says that none is.
std::string boardNotFoundMessage(const std::string& serial, const std::vector<std::string>& present);
/// Two or more attached boards answer the serial number chosen: no board is taken for it.
std::string boardAmbiguousMessage(const std::string& serial);
/// How a board without a serial number (its library's query failed) is named in a list.
inline constexpr const char* kNoSerialText = "без номера";

/// A count in decimal with one leading blank where a minus sign would stand.
std::string countText(long long n);

}  // namespace boardlink
