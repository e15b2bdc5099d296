"""pll-ctl serve over VXI-11 (TCPIP::host::INSTR): PyVISA and PyMeasure with nothing but their defaults and
the resource string, the packets of the raw socket and of pll-ctl for the same request, the portmapper on
port 111 or a registration with the one that holds it, and hostile bytes on the RPC ports."""

import random
import socket
import struct
import threading
import time

import pytest

from conftest import Server, needs_pll_ctl, pll_ctl_packets
from test_serve import FACES

pytestmark = needs_pll_ctl

INSTR = "TCPIP::127.0.0.1::INSTR"
CORE = (0x0607AF, 1)


def record(payload, last=True):
    return struct.pack(">I", len(payload) | (0x80000000 if last else 0)) + payload


def call(xid, prog, vers, proc, args=b"", rpc_version=2):
    return struct.pack(">10I", xid, 0, rpc_version, prog, vers, proc, 0, 0, 0, 0) + args


def exchange(port, payload, timeout=10):
    """One call record to `port` on the loopback and the words of its reply record."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        s.sendall(record(payload))
        return read_reply(s)


def read_reply(s):
    data = b""
    while len(data) < 4 or len(data) < 4 + (struct.unpack(">I", data[:4])[0] & 0x7FFFFFFF):
        chunk = s.recv(4096)
        if not chunk:
            return None
        data += chunk
    body = data[4:]
    return list(struct.unpack(f">{len(body) // 4}I", body[: len(body) // 4 * 4]))


def port_111_free():
    probe = socket.socket()
    try:
        probe.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        probe.bind(("127.0.0.1", 111))
        return True
    except OSError:
        return False
    finally:
        probe.close()


class FakeRpcbind:
    """The system's portmapper as far as a registering server meets it: SET, UNSET and GETPORT, on
    127.0.0.1:111."""

    def __init__(self):
        self.mappings, self.calls = {}, []
        self.sock = socket.socket()
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", 111))
        self.sock.listen(8)
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            with conn:
                words = read_reply(conn)
                if not words:
                    continue
                xid, proc, (prog, vers, prot, port) = words[0], words[5], words[10:14]
                self.calls.append((proc, prog, vers, port))
                result = 0
                if proc == 1:
                    result = int((prog, vers) not in self.mappings)
                    self.mappings.setdefault((prog, vers), port)
                elif proc == 2:
                    result = int(self.mappings.pop((prog, vers), None) is not None)
                elif proc == 3:
                    result = self.mappings.get((prog, vers), 0)
                conn.sendall(record(struct.pack(">7I", xid, 1, 0, 0, 0, 0, result)))

    def close(self):
        # A shutdown wakes the accept that a close alone would leave listening.
        self.sock.shutdown(socket.SHUT_RDWR)
        self.thread.join(5)
        self.sock.close()


# First in the file: it needs port 111 before the module's server takes it.
def test_registers_with_the_portmapper_that_holds_port_111(visa):
    if not port_111_free():
        pytest.skip("port 111 is held by another program: this test plays the system's portmapper there")
    rpcbind = FakeRpcbind()
    try:
        s = Server("--simulate", portmapper="auto")
        try:
            assert "зарегистрирован в системном portmapper" in s.vxi11_line()
            assert rpcbind.mappings == {CORE: s.vxi11_port}
            inst = visa.open_resource(INSTR)
            assert inst.query("*IDN?").startswith("pll-panel,")
            inst.close()
        finally:
            s.stop()
        assert rpcbind.calls[-1] == (2, *CORE, s.vxi11_port) and rpcbind.mappings == {}
        # Told to own the port that is held, the server says why and does not start.
        with pytest.raises(RuntimeError, match="CAP_NET_BIND_SERVICE"):
            Server("--simulate", portmapper="own")
    finally:
        rpcbind.close()


@pytest.fixture(scope="module")
def server():
    s = Server("--simulate", portmapper="auto")
    line = s.vxi11_line()
    if "portmapper на 127.0.0.1:111" not in line and "зарегистрирован" not in line:
        s.stop()
        pytest.skip("port 111 is held by a program that takes no registration: " + line)
    yield s
    s.stop()


def test_pyvisa_with_its_defaults(server, visa):
    inst = visa.open_resource(INSTR)
    try:
        # An answer ends with LF and END; nothing in the client waits for a termination it was not told.
        assert inst.query("*IDN?").startswith("pll-panel,5712VCh6R evaluation board,SIM-5712-0001,")
        start = len(server.tx())
        assert inst.query("FREQ 2450.7 MHZ;*OPC?") == "1\n"
        assert server.tx_after(start, 11) == pll_ctl_packets("write", "--fout", "2450,7")
        assert inst.query("SYST:ERR?") == '0,"No error"\n'
        inst.write("FROG")
        assert inst.read_stb() == 0x04
        assert inst.query("SYST:ERR?") == '-113,"Undefined header;FROG"\n'
        inst.clear()
    finally:
        inst.close()


def test_pymeasure_with_its_defaults(server):
    pytest.importorskip("pymeasure")
    from pymeasure.instruments import Instrument

    pll = Instrument(INSTR, "pll")
    try:
        assert pll.id.startswith("pll-panel,5712VCh6R evaluation board,")
        assert pll.ask("*RST;FREQ 2.45 GHZ;*OPC?").strip() == "1"
        assert abs(pll.values("FREQ?")[0] - 2.45e9) < 10
        assert pll.ask("SYST:ERR?").strip() == '0,"No error"'
    finally:
        pll.adapter.connection.close()


def raw_packets(server, message):
    start = len(server.tx())
    with socket.create_connection((server.host, server.port), timeout=10) as s:
        s.sendall(("*RST;" + message + ";*OPC?\n").encode())
        assert s.makefile("rb").readline().endswith(b"1\n")
    return server.tx_after(start, 0)


@pytest.mark.parametrize("name", FACES)
def test_the_packets_of_the_raw_socket_and_of_pll_ctl(name, server, visa):
    message, args = FACES[name]
    inst = visa.open_resource(INSTR, encoding="utf-8")
    try:
        start = len(server.tx())
        assert inst.query("*RST;" + message + ";*OPC?").endswith("1\n")
        over_vxi11 = server.tx_after(start, 0)
        assert inst.query("SYST:ERR?") == '0,"No error"\n'
    finally:
        inst.close()
    assert over_vxi11 == raw_packets(server, message) == pll_ctl_packets(*args) != []


# Each call and the reply's words after its transaction id and reply type: accepted (0), its verifier
# (0, 0) and accept_stat, or denied (1) and why.
MISDIRECTED = {
    "another program": (call(7, 0x0607B0, 1, 1), [0, 0, 0, 1]),
    "another version": (call(7, 0x0607AF, 2, 10), [0, 0, 0, 2, 1, 1]),
    "unknown procedure": (call(7, 0x0607AF, 1, 99), [0, 0, 0, 3]),
    "arguments cut": (call(7, 0x0607AF, 1, 11, struct.pack(">3I", 1, 0, 0)), [0, 0, 0, 4]),
    "RPC version 1": (call(7, 0x0607AF, 1, 10, rpc_version=1), [1, 0, 2, 2]),
}


@pytest.mark.parametrize("name", MISDIRECTED)
def test_misdirected_calls_get_rpc_errors(name, server):
    payload, expected = MISDIRECTED[name]
    assert exchange(server.vxi11_port, payload)[1:] == [1] + expected


def test_the_portmapper_answers_for_the_core_channel_only(server):
    if "portmapper на 127.0.0.1:111" not in server.vxi11_line():
        pytest.skip("the system's portmapper answers here: " + server.vxi11_line())
    getport = lambda prog, vers, prot: exchange(111, call(3, 100000, 2, 3, struct.pack(">4I", prog, vers, prot, 0)))
    assert getport(*CORE, 6) == [3, 1, 0, 0, 0, 0, server.vxi11_port]
    assert getport(*CORE, 17)[-1] == 0
    assert getport(100003, 3, 6)[-1] == 0
    assert exchange(111, call(3, 100000, 3, 3))[2:] == [0, 0, 0, 2, 2, 2]


def test_hostile_bytes_on_the_rpc_ports(server, visa):
    start = len(server.tx())
    ports = [server.vxi11_port] + ([111] if "portmapper на" in server.vxi11_line() else [])
    for port in ports:
        # A record cut short, then gone.
        with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
            s.sendall(struct.pack(">I", 0x80000100) + b"x" * 40)
        # A fragment length past any bound: the connection is closed, nothing is read into memory.
        with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
            s.sendall(struct.pack(">I", 0xFFFFFFFF) + b"x" * 64)
            assert s.recv(100) == b""
        # A record that is no call gets no reply; the connection still serves the next one.
        with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
            s.sendall(record(struct.pack(">3I", 8, 1, 0)) + record(call(9, 100000 if port == 111 else 0x0607AF,
                                                                         2 if port == 111 else 1, 0)))
            assert read_reply(s) == [9, 1, 0, 0, 0, 0]
        # Random bytes, and random records.
        rng = random.Random(111)
        for n in range(4):
            with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
                junk = bytes(rng.randrange(256) for _ in range(8 * 1024))
                s.sendall(junk if n % 2 else record(junk[:300]) * 3)
                time.sleep(0.05)
    # A link whose client goes mid-message sends nothing for it.
    with socket.create_connection(("127.0.0.1", server.vxi11_port), timeout=10) as s:
        s.sendall(record(call(1, *CORE, 10, struct.pack(">4I", 1, 0, 0, 5) + b"inst0\0\0\0")))
        error, link = read_reply(s)[6:8]
        assert error == 0
        data = b"FREQ 2 GHZ"
        s.sendall(record(call(2, *CORE, 11, struct.pack(">5I", link, 100, 100, 0, len(data)) + data + b"\0\0")))
        assert read_reply(s)[6:8] == [0, len(data)]
    inst = visa.open_resource(INSTR)
    try:
        assert inst.query("*IDN?").startswith("pll-panel,")
    finally:
        inst.close()
    assert server.tx()[start:] == []
    assert server.process.poll() is None
