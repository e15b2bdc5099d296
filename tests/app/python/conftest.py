"""Shared helpers of the pll5712 tests: a traced simulated board, pll-ctl as a whole process, and
the module in a process of its own over the fault-injecting libSiUSBXp.so."""

import json
import os
import subprocess
import sys
import textwrap

import pytest

import pll5712

PLL_CTL = os.environ.get("PLL_CTL")
FAULT_USB_DIR = os.environ.get("PLL_FAULT_USB_DIR")

def pytest_configure(config):
    config.addinivalue_line("markers", "slow: builds and installs a wheel; run by ctest as python.wheel")


needs_pll_ctl = pytest.mark.skipif(not PLL_CTL, reason="pll-ctl is not built (PLL_CTL unset)")
needs_fault_usb = pytest.mark.skipif(
    not FAULT_USB_DIR, reason="the fault-injecting libSiUSBXp.so is not built (PLL_FAULT_USB_DIR unset)"
)


class TracedBoard:
    """A simulated board whose TX/RX lines are kept, each reduced to its 16 bytes."""

    def __init__(self):
        self.lines = []
        self.board = pll5712.Board(simulate=True, trace=self.lines.append)

    def tx(self):
        """The packets that reached the board since the last call, as "0F 70 00 00 ..." texts."""
        sent = [line[3:50] for line in self.lines if line.startswith("TX ")]
        self.lines.clear()
        return sent


@pytest.fixture
def traced():
    t = TracedBoard()
    yield t
    t.board.close()


def pll_ctl(*args):
    """Runs pll-ctl --simulate --trace --json; gives its JSON report and the packets it traced."""
    run = subprocess.run(
        [PLL_CTL, "--simulate", "--trace", "--json", *args], capture_output=True, text=True, timeout=60
    )
    report = json.loads(run.stdout)
    assert report["exit_code"] == run.returncode
    sent = [line[3:50] for line in run.stderr.splitlines() if line.startswith("TX ")]
    return report, sent


# Runs in the child: the test's code with `board` and `pll5712` at hand; prints what came of it.
_CHILD = """
import json, pll5712
board = pll5712.Board()
def outcome(call):
    try:
        return {"result": call()}
    except pll5712.Error as e:
        return {"error": type(e).__name__, "message": str(e), "sent": e.sent, "total": e.total,
                "differences": getattr(e, "differences", None), "profiles": e.profiles}
results = []
def attempt(call):
    results.append(outcome(call))
%s
print(json.dumps(results))
"""


def on_fault_board(settings, code, tmp_path, **environment):
    """Runs `code` in a fresh interpreter whose Board(simulate=False) loads the fault-injecting
    libSiUSBXp.so configured with `settings` (and `environment` added to its environment); `code` calls
    attempt(lambda: ...) for each request. Gives each attempt's result or exception, and the library
    calls the fake library saw."""
    log = tmp_path / "usb.log"
    env = {**os.environ, **environment}
    env["LD_LIBRARY_PATH"] = FAULT_USB_DIR
    env["PLL_FAKE_USB"] = ",".join(s for s in (settings, f"log={log}") if s)
    run = subprocess.run(
        [sys.executable, "-c", _CHILD % textwrap.dedent(code)],
        capture_output=True, text=True, env=env, timeout=60,
    )
    assert run.returncode == 0, run.stderr
    calls = log.read_text().splitlines() if log.exists() else []
    return json.loads(run.stdout), calls
