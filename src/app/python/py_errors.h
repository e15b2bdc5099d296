#pragma once
// The module's exceptions: one class for each way a request can end other than done, each carrying
// the Russian messages of the request and how far it got.
#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ops/operations.h"

namespace pyface {

namespace py = pybind11;

/// Creates Error and its subclasses in `m`.
void defineErrors(py::module_& m);

/// The exception classes a request can end with besides those of an ops::Status.
enum class Failure {
    Vanished,  ///< the board went away part-way
    Failed,    ///< the board object is in the failed state: a transfer failed, reopen() is needed
    Closed,    ///< close() was called
};

/// Raises the exception for an outcome that is not Done; returns for Done. `messages` are the texts the
/// request showed, in order (the outcome's message is the last of them).
/// `extra` holds further attributes of the exception (`profiles`).
void raiseFor(const ops::Outcome& outcome, const std::vector<std::string>& messages,
              const py::dict& extra = {});

/// Raises the exception of `failure` with `message`; `sent` of `total` packets reached the board.
[[noreturn]] void raiseFailure(Failure failure, const std::string& message, int sent = 0, int total = 0,
                               const py::dict& extra = {});

/// Raises InputRefused: an input has no defined result and nothing was sent.
[[noreturn]] void raiseRefused(const std::string& message);

/// One register that read back other than it was written.
struct Difference {
    int profile;
    int address;
    std::uint32_t expected;
    std::uint32_t actual;
};

/// Raises VerifyMismatch listing `differences`; every profile had been written, with `packets` packets.
[[noreturn]] void raiseVerifyMismatch(const std::string& message, const std::vector<Difference>& differences,
                                      int packets);

/// A message of the link for a script, with Python's line ends.
std::string scriptMessage(std::string text);

}  // namespace pyface
