"""pll-ctl serve as a whole process, and the clients a test station uses against it: PyVISA (over pyvisa-py)
and PyMeasure, from Debian."""

import os
import re
import shlex
import subprocess
import threading
import time

import pytest

PLL_CTL = os.environ.get("PLL_CTL")
FAULT_USB_DIR = os.environ.get("PLL_FAULT_USB_DIR")
# The server's command, where it is another program than PLL_CTL (the Windows leg: "wine-run pll-ctl.exe");
# pll-ctl's own packets for comparison always come from PLL_CTL.
SERVE_COMMAND = shlex.split(os.environ.get("PLL_SERVE_COMMAND", "")) or [PLL_CTL]

needs_pll_ctl = pytest.mark.skipif(not PLL_CTL, reason="pll-ctl is not built (PLL_CTL unset)")
needs_fault_usb = pytest.mark.skipif(
    not FAULT_USB_DIR, reason="the fault-injecting libSiUSBXp.so is not built (PLL_FAULT_USB_DIR unset)"
)

# A raw socket carries no end-of-message mark: a VISA client is told that answers end with LF. PyVISA's
# SOCKET resources read until that character or the time-out, and read none by default.
TERMINATION = {"read_termination": "\n", "write_termination": "\n"}


class Server:
    """pll-ctl serve on a free port, its stderr (log and --trace lines) kept line by line."""

    def __init__(self, *args, listen="127.0.0.1:0", env=None, portmapper="off"):
        # VXI-11 only where a test asks for it: port 111 is one per machine.
        command = [*SERVE_COMMAND, "--trace", *args, "serve", "--listen", listen, "--portmapper", portmapper]
        self.process = subprocess.Popen(command, stderr=subprocess.PIPE, stdout=subprocess.DEVNULL, env=env)
        self.lines = []
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        deadline = time.time() + 120  # Wine makes its prefix on first use
        while time.time() < deadline:
            found = [re.search(r"TCPIP::(\S+)::(\d+)::SOCKET", line) for line in self.lines]
            found = [m for m in found if m]
            if found:
                self.host, self.port = found[0].group(1).strip("[]"), int(found[0].group(2))
                break
            if self.process.poll() is not None:
                # What it said on its way out may still be in the pipe: read to the end before telling.
                self._reader.join(timeout=10)
                raise RuntimeError("pll-ctl serve ended: " + "\n".join(self.lines))
            time.sleep(0.02)
        else:
            self.process.kill()
            self.process.wait()
            raise RuntimeError("pll-ctl serve did not start listening")
        self.resource = f"TCPIP::{found[0].group(1)}::{self.port}::SOCKET"
        # The VXI-11 line follows the SOCKET one at once.
        self.vxi11_port = None
        while portmapper != "off" and time.time() < deadline and self.process.poll() is None:
            vxi11 = [re.search(r"VXI-11 на порту (\d+)", line) for line in self.lines]
            vxi11 = [m for m in vxi11 if m]
            if vxi11:
                self.vxi11_port = int(vxi11[0].group(1))
                break
            time.sleep(0.02)

    def vxi11_line(self):
        return next((line for line in self.lines if "VXI-11 на порту" in line), "")

    def _read(self):
        for raw in self.process.stderr:
            self.lines.append(raw.decode("utf-8", "replace").rstrip("\r\n"))

    def tx(self):
        """The packets traced so far, as "0F 70 00 00 ..." texts."""
        return [line[3:50] for line in self.lines if line.startswith("TX ")]

    def tx_after(self, start, expected, timeout=5.0):
        """The packets traced after the first `start`, once `expected` of them are in (or the time-out)."""
        deadline = time.time() + timeout
        while len(self.tx()) - start < expected and time.time() < deadline:
            time.sleep(0.01)
        time.sleep(0.05)
        return self.tx()[start:]

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
        code = self.process.wait(timeout=30)
        self._reader.join(timeout=5)
        return code


@pytest.fixture(scope="module")
def server():
    s = Server("--simulate")
    yield s
    s.stop()


@pytest.fixture(scope="module")
def visa():
    pyvisa = pytest.importorskip("pyvisa")
    pytest.importorskip("pyvisa_py")
    return pyvisa.ResourceManager("@py")


def pll_ctl_packets(*args):
    run = subprocess.run([PLL_CTL, "--simulate", "--trace", *args], capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    return [line[3:50] for line in run.stderr.splitlines() if line.startswith("TX ")]
