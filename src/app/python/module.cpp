// pll5712: the board and the chip's plans for Python bench scripts, over the same operations layer
// as the window and pll-ctl. The module only translates: Python values in, Python objects and
// exceptions out; every packet, refusal and message comes from below.
#include <pybind11/pybind11.h>

#include "bindings.h"
#include "pll_version.h"
#include "py_errors.h"

namespace {

constexpr const char* kModuleDoc = R"(Control of the 5712ВЧ6Р PLL synthesizer's evaluation board from Python.

plan() computes what "Записать данные" sends for the window's inputs, without a board; Board sends
it, and every other request the window and pll-ctl make. The same inputs, defaults, list items,
refusals and packets as pll-ctl; every failure is an exception (see Error) carrying the window's
Russian message.

    import pll5712
    with pll5712.Board(simulate=True) as board:
        board.write(pll5712.plan(fout=2450.7), profile=3)
        board.activate(3)
)";

}  // namespace

PYBIND11_MODULE(pll5712, m) {
    m.doc() = kModuleDoc;
    m.attr("__version__") = pll::kPythonVersion;
    pyface::defineErrors(m);
    pyface::definePlan(m);
    pyface::defineBoard(m);
}
