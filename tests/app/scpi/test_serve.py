"""pll-ctl serve driven by PyVISA and PyMeasure over the loopback: the packets pll-ctl sends for the same
request, answers, standard error codes with nothing sent, and a server that outlives hostile clients."""

import os
import random
import socket
import threading
import time

import pytest

from conftest import FAULT_USB_DIR, PLL_CTL, TERMINATION, Server, needs_fault_usb, needs_pll_ctl, pll_ctl_packets

pytestmark = needs_pll_ctl

# The face-against-face table's SCPI column: each message and pll-ctl's command line for the same request.
FACES = {
    "FrequencyInMegahertz": ("FREQ 2450.7 MHZ", ["write", "--fout", "2450,7"]),
    "FrequencyInHertz": ("SOUR:FREQ:CW 2450700000", ["write", "--fout", "2450,7"]),
    "Lfm": ("FREQ:MODE SWE;SPAN 20 MHZ;:SWE:STEP 250 KHZ;TIME 0.1 MS;DIR DOWN;:PLL:REP OFF;PROF 31",
            ["write", "--mode", "lfm", "--dev", "20", "--step", "250", "--time", "100", "--dir", "1", "--repeat",
             "1", "--profile", "31"]),
    "Direct": ("PLL:MODE DIR;FPD 10 MHZ", ["write", "--mode", "direct", "--fpd", "10"]),
    "Lists": ("PLL:DSM \"Дробный - SDM1\";ICP 1;PDP 0;OUT \"Serial Data Out\";TRIG 0;PROF 7",
              ["write", "--dsm", "Дробный - SDM1", "--icp", "1", "--pdp", "0", "--out", "Serial Data Out", "--trig",
               "0", "--profile", "7"]),
    "Reference": ("ROSC:EXT:FREQ 100 MHZ;:PLL:FPD 12.5 MHZ", ["write", "--fref", "100", "--fpd", "12,5"]),
    "Activate": ("PLL:ACT 5", ["activate", "5"]),
    "PowerOff": ("OUTP OFF", ["power", "off"]),
    "PowerOn": ("OUTP ON", ["power", "on"]),
    "External": ("PLL:EXT ON", ["external", "on"]),
    "RegisterRows": ("PLL:REG:WRIT 5,\"R00=000002 R02=200090\",0",
                     ["write-regs", "5", "R00=000002", "R02=200090", "--trig", "0"]),
    "Read": ("PLL:REG:READ? 3", ["read", "3"]),
}


def fault_env(settings=""):
    return {**os.environ, "LD_LIBRARY_PATH": FAULT_USB_DIR or "", "PLL_FAKE_USB": settings}


@pytest.fixture(scope="module", params=["simulated", "usb-library"])
def any_board(request):
    """The server on the simulated board, and on the stand-in USB library (the real board's path)."""
    if request.param == "simulated":
        s = Server("--simulate")
    else:
        if not FAULT_USB_DIR:
            pytest.skip("the fault-injecting libSiUSBXp.so is not built")
        s = Server(env=fault_env())
    yield s
    s.stop()


@pytest.mark.parametrize("name", FACES)
def test_serve_sends_what_pll_ctl_sends(name, any_board, visa):
    message, args = FACES[name]
    expected = pll_ctl_packets(*args)
    start = len(any_board.tx())
    # A list item's Russian text goes out in UTF-8, the client's choice; the answers are ASCII either way.
    inst = visa.open_resource(any_board.resource, encoding="utf-8", **TERMINATION)
    try:
        inst.query("*RST;" + message + ";*OPC?")
        assert inst.query("SYST:ERR?") == '0,"No error"'
    finally:
        inst.close()
    assert any_board.tx_after(start, len(expected)) == expected != []


def test_pymeasure_drives_the_board(server):
    pytest.importorskip("pymeasure")
    from pymeasure.instruments import Instrument

    pll = Instrument(server.resource, "pll", **TERMINATION)
    try:
        assert pll.id.startswith("pll-panel,5712VCh6R evaluation board,SIM-5712-0001,")
        pll.write("*RST;FREQ 2.45 GHZ")
        assert pll.values("FREQ:STAR?") == [2.45e9]
        assert abs(pll.values("FREQ?")[0] - 2.45e9) < 10
        assert pll.values("SWE:TIME?;STEP?", separator=";") == [5e-05, 5e5]
        assert pll.ask("*OPC?").strip() == "1"
        assert pll.ask("SYST:ERR?").strip() == '0,"No error"'
    finally:
        pll.adapter.connection.close()


def test_pyvisa_answers(server, visa):
    inst = visa.open_resource(server.resource, **TERMINATION)
    try:
        assert inst.query("*RST;*IDN?").split(",")[:3] == ["pll-panel", "5712VCh6R evaluation board", "SIM-5712-0001"]
        # Several units and queries in one message: one line, the answers joined by ";".
        answers = inst.query("FREQ:MODE SWE;:FREQ 2 GHZ;FREQ:MODE?;STAR?;:OUTP?;*OPC?;*TST?").split(";")
        assert answers == ["SWE", "2.0E+09", "1", "1", "0"]
        assert inst.query_ascii_values("FREQ:SPAN?;:SWE:STEP?;TIME?", separator=";") == [1e7, 5e5, 5e-5]
        assert inst.query("SYST:VERS?;ERR:COUN?") == "1999.0;0"
    finally:
        inst.close()


# Bad messages: the code SYST:ERR? reports first, and nothing reaches the board.
BAD = {
    "FREQ": -109, "FREQ 1,2": -108, "FROG 1": -113, "FREQ 1 S": -131, "FREQ ON": -104, "FREQ -1 MHZ": -222,
    "FREQ 0": -222, "PLL:PROF 32": -222, "FREQ 99999999 MHZ": -222, "PLL:DSM \"SDM9\"": -224, "OUTP 2": -224,
    "FREQ 'open": -102, "FREQ 2 GHZ;:FROG": -113,
}


@pytest.mark.parametrize("message", BAD)
def test_a_bad_message_gets_its_code_and_sends_nothing(message, server, visa):
    inst = visa.open_resource(server.resource, **TERMINATION)
    try:
        inst.query("*CLS;*OPC?")
        start = len(server.tx())
        inst.write(message)
        code, text = inst.query("SYST:ERR?").split(",", 1)
        assert int(code) == BAD[message], text
        assert text.isascii()
        assert server.tx_after(start, 0) == []
        assert inst.query("SYST:ERR?") == '0,"No error"'
    finally:
        inst.close()


def test_the_queue_is_bounded_and_its_own(server, visa):
    first = visa.open_resource(server.resource, **TERMINATION)
    second = visa.open_resource(server.resource, **TERMINATION)
    try:
        first.write("FROG;" * 40)
        assert first.query("SYST:ERR:COUN?") == "16"
        assert second.query("SYST:ERR:COUN?") == "0"
        errors = [first.query("SYST:ERR?") for _ in range(16)]
        assert errors[-1] == '-350,"Queue overflow"' and errors[0] == '-113,"Undefined header;FROG"'
    finally:
        first.close()
        second.close()


def test_refusal_text_is_ascii_unless_asked_otherwise(server, visa):
    inst = visa.open_resource(server.resource, **TERMINATION)
    try:
        inst.write("PLL:PROF 32")
        import json
        answer = inst.query("SYST:ERR?")
        text = json.loads('"' + answer.split(";", 1)[1][:-1].replace('""', '\\"') + '"')
        assert text == "Номер профиля «32»: нужно целое число от 0 до 31."
    finally:
        inst.close()
    utf8 = visa.open_resource(server.resource, encoding="utf-8", **TERMINATION)
    try:
        utf8.write("PLL:ENC UTF8")
        utf8.write("PLL:PROF 32")
        assert utf8.query("SYST:ERR?").endswith("Номер профиля «32»: нужно целое число от 0 до 31.\"")
    finally:
        utf8.close()


def idn(server):
    with socket.create_connection((server.host, server.port), timeout=10) as s:
        s.sendall(b"*IDN?\n")
        return s.makefile("rb").readline()


def test_eight_clients_at_once(server, visa):
    results, failures = [], []

    def client(n):
        try:
            inst = visa.open_resource(server.resource, **TERMINATION)
            for i in range(20):
                assert inst.query(f"*IDN?;*ESE {n};*ESE?").endswith(f";{n}")
            results.append(n)
            inst.close()
        except Exception as e:  # reported below
            failures.append(repr(e))

    threads = [threading.Thread(target=client, args=(n,)) for n in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(60)
    assert failures == [] and sorted(results) == list(range(8))


def test_one_connection_past_the_bound_is_closed_at_once(server):
    held = [socket.create_connection((server.host, server.port), timeout=10) for _ in range(16)]
    try:
        # Every one of the sixteen is served.
        for s in held:
            s.sendall(b"*OPC?\n")
            assert s.makefile("rb").readline() == b"1\n"
        with socket.create_connection((server.host, server.port), timeout=10) as extra:
            assert extra.recv(100) == b""
    finally:
        for s in held:
            s.close()
    time.sleep(0.2)
    assert idn(server).startswith(b"pll-panel,")


def test_hostile_clients(server):
    start = len(server.tx())
    # Half a line, then gone: that line sends nothing.
    with socket.create_connection((server.host, server.port), timeout=10) as s:
        s.sendall(b"FREQ 2 GHZ;:OUTP OF")
    # A line past 64 KiB is dropped whole and reported; the next line is served.
    with socket.create_connection((server.host, server.port), timeout=10) as s:
        s.sendall(b"FREQ " + b"9" * (70 * 1024) + b"\nSYST:ERR?\n")
        assert s.makefile("rb").readline().startswith(b"-363,")
    # Random bytes, NULs and invalid UTF-8 among them.
    rng = random.Random(5712)
    for _ in range(4):
        with socket.create_connection((server.host, server.port), timeout=10) as s:
            s.sendall(bytes(rng.randrange(256) for _ in range(32 * 1024)))
    # A client that sends queries and reads nothing, then goes.
    with socket.create_connection((server.host, server.port), timeout=10) as s:
        s.sendall(b"*IDN?\n" * 20000)
        time.sleep(0.2)
    assert idn(server).startswith(b"pll-panel,")
    assert server.tx()[start:] == []
    assert server.process.poll() is None


def test_ipv6_and_a_clean_stop():
    # pyvisa 1.11 takes no IPv6 address in a resource name; the socket is what it would open.
    s = Server("--simulate", listen="[::1]:0")
    try:
        with socket.create_connection(("::1", s.port), timeout=10) as c:
            c.sendall(b"*IDN?\n")
            assert c.makefile("rb").readline().startswith(b"pll-panel,")
            # Stopped with a client still connected: the server closes it and ends with 0.
            assert s.stop() == 0
            assert c.recv(100) == b""
    finally:
        s.stop()
    assert any("остановлен сигналом, закрываю подключения: 1" in line for line in s.lines)
    assert any("подключение [::1]:" in line for line in s.lines)


def test_listens_on_the_loopback_by_default():
    import subprocess
    help_text = subprocess.run([PLL_CTL, "serve", "--help"], capture_output=True, text=True).stdout
    assert "127.0.0.1:5025" in help_text and "проверки подлинности" in help_text


@needs_fault_usb
@pytest.mark.parametrize("settings, code, detail", [
    ("absent", -241, None),
    ("fail-write=3", -240, "Отправлено 3 из 11 пакетов."),
])
def test_board_errors_on_the_usb_library(settings, code, detail, visa):
    s = Server(env=fault_env(settings))
    try:
        inst = visa.open_resource(s.resource, encoding="utf-8", **TERMINATION)
        inst.write("PLL:ENC UTF8")
        assert inst.query("FREQ 2 GHZ;*OPC?") == "1"
        answer = inst.query("SYST:ERR?")
        assert answer.startswith(f"{code},"), answer
        if detail:
            assert detail in answer
        # The board stays served: the next request opens afresh.
        assert inst.query("*IDN?").startswith("pll-panel,")
        inst.close()
    finally:
        s.stop()
    assert any("ошибка платы" in line for line in s.lines)
