"""pll5712.Board on the simulated board: every request's packets, the read-back round trip, profile
files, the trace, the board's lifecycle and two threads sharing one board."""

import gc
import io
import json
import math
import os
import pickle
import subprocess
import sys
import threading
import time
import types
import weakref

import pytest

import pll5712
from conftest import TracedBoard

ALL_REGISTERS = [0x0, 0x1, 0x2, 0x3, 0x4, 0x5, 0x6, 0x7, 0x8, 0x9, 0xA, 0xC]


@pytest.mark.parametrize(
    "request_, packets",
    [
        (lambda b: b.activate(5), ["0F 91 40 00"]),
        (lambda b: b.activate("31"), ["0F 97 C0 00"]),
        (lambda b: b.activate(0), ["0F 90 00 00"]),
        (lambda b: b.power(False), ["0F 01"]),
        (lambda b: b.power(True), ["0F 02"]),
        (lambda b: b.external(True), ["0F 05"]),
        (lambda b: b.external(False), []),
        (lambda b: b.write_regs(3, {"R02": "20003C", 0x0: 0x000001}), ["0F 70 C0 00", "0F 00 00 01", "0F 20 00 3C"]),
        (lambda b: b.write_regs("3", {0x2: 0x20003C}, trig="Внешний запуск"), ["0F 70 C0 01", "0F 20 00 3C"]),
        (lambda b: b.activate(profile="05"), ["0F 91 40 00"]),
        (lambda b: b.power(on=False), ["0F 01"]),
        (lambda b: b.write_regs(registers={2: 0x20003C}, profile=3, trig=False), ["0F 70 C0 00", "0F 20 00 3C"]),
    ],
)
def test_request_sends_its_packets(request_, packets, traced):
    assert request_(traced.board) is None
    sent = traced.tx()
    assert [p[: len(expected)] for p, expected in zip(sent, packets)] == packets
    assert len(sent) == len(packets)


def test_raw_rows_go_out_in_the_window_map_order(traced):
    traced.board.write_regs(4, {0x9: 0x910000, 0x1: 0x100005, 0x0: 0x000003, 0x7: 0x710001})
    assert [p[:11] for p in traced.tx()] == ["0F 71 00 00", "0F 71 00 01", "0F 00 00 03", "0F 10 00 05", "0F 91 00 00"]


@pytest.mark.parametrize(
    "request_, error, fragment",
    [
        (lambda b: b.activate(32), pll5712.InputRefused, "Номер профиля «32»"),
        (lambda b: b.activate("x"), pll5712.InputRefused, "Номер профиля «x»"),
        (lambda b: b.activate(10**400), pll5712.InputRefused, "Номер профиля"),
        (lambda b: b.read(40), pll5712.InputRefused, "«40»"),
        (lambda b: b.read("1,5"), pll5712.InputRefused, "«1,5»"),
        (lambda b: b.read(0, trig="Сам"), pll5712.InputRefused, "Запуск ЛЧМ"),
        (lambda b: b.write_regs(32, {2: 0x20003C}), pll5712.InputRefused, "«32»"),
        (lambda b: b.write_regs(1, {0xB: 0xB00000}), pll5712.InputRefused, "«11»"),
        (lambda b: b.write_regs(1, {"R0B": "B00000"}), pll5712.InputRefused, "R0B"),
        (lambda b: b.write_regs(1, {2: 0x30003C}), pll5712.InputRefused, "адреса 03, а не 02"),
        (lambda b: b.write_regs(1, {"R02": "20003"}), pll5712.InputRefused, "шесть"),
        (lambda b: b.write_regs(1, {2: 0x1000000}), pll5712.InputRefused, "0xFFFFFF"),
        (lambda b: b.write_regs(1, {2: -1}), pll5712.InputRefused, "0xFFFFFF"),
        (lambda b: b.write_regs(1, {2: 10**400}), pll5712.InputRefused, "0xFFFFFF"),
        (lambda b: b.write_regs(0, {10**400: 1}), pll5712.InputRefused, "R00–R0A"),
        (lambda b: b.write_regs(0, {-1: 1}), pll5712.InputRefused, "«-1»"),
        (lambda b: b.write_regs(1, {2: 0x20003C, "R02": "20003C"}), pll5712.InputRefused, "дважды"),
        (lambda b: b.write_regs(1, [(2, 0x20003C)]), TypeError, "mapping"),
        (lambda b: b.write_regs(1, {2: 1.5}), TypeError, "word"),
        (lambda b: b.write(pll5712.plan(), profile="абв"), pll5712.InputRefused, "Номер профиля «абв»"),
        (lambda b: b.read(True), TypeError, "profile"),
        (lambda b: b.read(0, trig=1), TypeError, "True or False"),
        (lambda b: b.read(3, trigg=True), TypeError, "read\\(\\) got an unexpected keyword argument 'trigg'"),
        (lambda b: b.apply(PROFILE_FILE, verfy=False), TypeError, "'verfy'"),
        (lambda b: b.dump(activat=1), TypeError, "'activat'"),
        (lambda b: b.write_regs(1, {}, trg=True), TypeError, "'trg'"),
        (lambda b: b.dump([1, 1]), pll5712.InputRefused, "дважды"),
        (lambda b: b.dump([32]), pll5712.InputRefused, "от 0 до 31"),
        (lambda b: b.dump("0-40"), pll5712.InputRefused, "от 0 до 31"),
    ],
)
def test_refused_request_sends_nothing(request_, error, fragment, traced):
    with pytest.raises(error, match=fragment):
        request_(traced.board)
    assert traced.lines == []


class SameSignatures:
    """The request methods' signatures written in Python: a call that does not fit one must be refused
    with the words Python itself uses."""

    def write(self, plan, profile=None): pass
    def activate(self, profile): pass
    def power(self, on): pass
    def external(self, on): pass
    def read(self, profile, *, trig=None, activate=None): pass
    def write_regs(self, profile, registers, *, trig=None): pass


@pytest.mark.parametrize(
    "method, args, kwargs",
    [
        ("activate", (), {}),
        ("activate", (1, 2), {}),
        ("activate", (5,), {"profile": 5}),
        ("activate", (), {"profil": 5}),
        ("power", (), {}),
        ("external", (True, True), {}),
        ("write", (), {"profile": 3}),
        ("write", ("plan", 3, 4), {}),
        ("write", ("plan",), {"plan": "plan"}),
        ("read", (1, True), {}),
        ("read", (), {"trig": True}),
        ("read", (1,), {"activate": 2, "profile": 1}),
        ("write_regs", (1,), {}),
        ("write_regs", (), {}),
        ("write_regs", (1, {}, True), {}),
        ("write_regs", (1, {}), {"registers": {}}),
    ],
)
def test_a_call_that_fits_no_signature_is_refused_as_python_refuses_it(method, args, kwargs, traced):
    with pytest.raises(TypeError) as python:
        getattr(SameSignatures(), method)(*args, **kwargs)
    with pytest.raises(TypeError) as module:
        getattr(traced.board, method)(*args, **kwargs)
    # Python names a method of a class by its qualified name; the module names the method alone.
    assert str(module.value) == str(python.value).replace("SameSignatures.", "")
    assert traced.lines == []


@pytest.mark.parametrize("plan", ["plan", None, {"fout": 2450}, pll5712.Board])
def test_write_takes_only_a_plan(plan, traced):
    with pytest.raises(TypeError, match="expected a pll5712.Plan"):
        traced.board.write(plan)
    assert traced.lines == []


@pytest.mark.parametrize("method, args", [("activate", (5,)), ("write", (pll5712.plan(),)), ("read", (5,))])
def test_a_request_on_a_board_never_initialised_is_refused(method, args):
    board = pll5712.Board.__new__(pll5712.Board)
    with pytest.raises(TypeError, match="__init__"):
        getattr(board, method)(*args)


def expected_profile(words, profile):
    """The twelve words a read of `profile` gives after `words` were written into it, by address: the
    read's own selection words in R07 and R09, the chip's initial words where nothing was written."""
    initial = dict(zip(ALL_REGISTERS, [0x000001, 0x100000, 0x20003C, 0x300000, 0x400000, 0x500000,
                                       0x60FFFF, 0x700000, 0x844680, 0x900000, 0xA0FF38, 0xC00015]))
    held = {**initial, **{w >> 20: w for w in words}}
    held[0x7] = 0x700000 | profile << 14
    held[0x9] = 0x900000 | profile << 14
    return {a: held[a] for a in ALL_REGISTERS}


def test_read_back_round_trip(traced):
    b = traced.board
    lfm = pll5712.plan(mode="lfm", fout=2450.7, profile=5)
    b.write(lfm)
    b.write_regs(6, {"R02": "200062", "R08": "844688"})
    traced.tx()
    words = b.read(5)
    assert words == expected_profile(lfm.words, 5) and list(words) == ALL_REGISTERS
    assert words[0xC] == 0xC00015
    assert traced.tx()[:2] == [p + " 00" * 12 for p in ("0F 71 40 00", "0F 91 40 00")]
    assert b.read("06") == expected_profile([0x200062, 0x844688], 6)
    assert b.read(7) == expected_profile([], 7)


PROFILE_FILE = {
    "format": "pll5712-profiles",
    "version": 1,
    "profiles": [
        {"profile": 3, "plan": {"mode": "lfm", "fout": "2450,7", "dir": "Вниз по частоте"}},
        {"profile": 0, "plan": {"fout": 1234.5}},
        {"profile": 31, "registers": {"R02": "200062", "R07": "77C001"}, "comment": "raw"},
    ],
}


def test_apply_dump_round_trip(traced, tmp_path):
    result = traced.board.apply(PROFILE_FILE, verify=True)
    assert result == {"profiles": [3, 0, 31], "packets": 11 + 11 + 2 + 3 * 2, "verified": True}
    assert traced.board.read(3) == expected_profile(pll5712.plan(mode="lfm", fout="2450,7", dir=1).words, 3)

    dumped = traced.board.dump()
    assert [p["profile"] for p in dumped["profiles"]] == list(range(32))
    assert dumped["profiles"][31]["registers"]["R02"] == "200062"
    path = tmp_path / "profiles.json"
    path.write_text(json.dumps(dumped), encoding="utf-8")

    other = TracedBoard()
    assert other.board.apply(path, verify=True)["verified"]
    assert other.board.dump(range(32)) == dumped
    assert other.board.dump("0,3,30-31") == {**dumped, "profiles": [dumped["profiles"][i] for i in (0, 3, 30, 31)]}


@pytest.mark.parametrize(
    "change, fragment",
    [
        (lambda f: f.update(format="other"), "pll5712-profiles"),
        (lambda f: f.update(colour="red"), "colour"),
        (lambda f: f["profiles"][0].update(profile=40), "40"),
        (lambda f: f["profiles"][1]["plan"].update(dsm="SDM9"), "SDM9"),
        (lambda f: f["profiles"][1]["plan"].update(fout="1000000000"), "Профиль 00"),
        (lambda f: f["profiles"][2]["registers"].update(R09="900000"), "R09"),
        (lambda f: f["profiles"][2]["registers"].update(R04="40000G"), "R04"),
        (lambda f: f["profiles"][2].update(profile=3), "03"),
    ],
)
def test_bad_profile_file_sends_nothing(change, fragment, traced):
    bad = json.loads(json.dumps(PROFILE_FILE))
    change(bad)
    with pytest.raises(pll5712.InputRefused, match=fragment):
        traced.board.apply(bad)
    assert traced.lines == []


def test_profile_file_that_cannot_be_read_or_parsed(traced, tmp_path):
    with pytest.raises(pll5712.InputRefused, match="missing.json"):
        traced.board.apply(tmp_path / "missing.json")
    broken = tmp_path / "broken.json"
    broken.write_text('{"format": "pll5712-profiles",\n  "version": 1,,}', encoding="utf-8")
    with pytest.raises(pll5712.InputRefused, match="2"):
        traced.board.apply(str(broken))
    with pytest.raises(TypeError, match="profiles: a set"):
        traced.board.apply({"profiles": {1, 2}})
    assert traced.lines == []


def test_exception_classes():
    assert issubclass(pll5712.InputRefused, ValueError) and issubclass(pll5712.BoardClosed, ValueError)
    for cls in (pll5712.InputRefused, pll5712.BoardAbsent, pll5712.BoardError, pll5712.BoardBusy,
                pll5712.BoardClosed, pll5712.VerifyMismatch):
        assert issubclass(cls, pll5712.Error) and cls.__module__ == "pll5712"
    for cls in (pll5712.BoardAbsent, pll5712.BoardVanished, pll5712.BoardError, pll5712.BoardFailed,
                pll5712.BoardBusy):
        assert issubclass(cls, OSError), cls
    assert issubclass(pll5712.BoardVanished, pll5712.BoardAbsent)
    assert issubclass(pll5712.BoardFailed, pll5712.BoardError)
    assert not issubclass(pll5712.BoardError, ValueError)


@pytest.mark.parametrize("cls", [pll5712.Error, pll5712.InputRefused, pll5712.BoardAbsent, pll5712.BoardVanished,
                                 pll5712.BoardBusy, pll5712.BoardError, pll5712.BoardFailed, pll5712.BoardClosed,
                                 pll5712.VerifyMismatch])
def test_exception_made_by_hand_has_every_field(cls):
    e = cls("текст")
    assert (str(e), e.messages, e.sent, e.total) == ("текст", ["текст"], 0, 0)
    assert repr(e) == f"{cls.__name__}('текст', sent=0, total=0)"
    bare = cls()
    assert (bare.messages, bare.sent, bare.total) == ([], 0, 0)
    full = cls("b", messages=["a", "b"], sent=3, total=11)
    back = pickle.loads(pickle.dumps(full))
    assert (type(back), str(back), back.messages, back.sent, back.total) == (cls, "b", ["a", "b"], 3, 11)
    if cls is pll5712.VerifyMismatch:
        assert cls("x", differences=[(1, 2, 3, 4)]).differences == [(1, 2, 3, 4)] and bare.differences == []


def test_closed_board_refuses_until_reopened(traced):
    with traced.board as b:
        b.power(False)
    assert traced.board.closed
    with pytest.raises(pll5712.BoardClosed, match="reopen"):
        traced.board.power(True)
    assert repr(traced.board) == "<pll5712.Board simulated, closed>"
    traced.tx()
    traced.board.reopen()
    traced.board.power(True)
    assert [p[:5] for p in traced.tx()] == ["0F 02"]


def test_trace_goes_where_it_is_told(capsys):
    board = pll5712.Board(simulate=True)
    board.power(False)
    assert capsys.readouterr().err == ""
    board.trace = True
    board.power(True)
    assert capsys.readouterr().err.startswith("TX 0F 02")
    stream = io.StringIO()
    board.trace = stream
    board.activate(2)
    assert stream.getvalue().startswith("TX 0F 90 80 00") and stream.getvalue().endswith("\n")
    board.trace = None
    board.activate(3)
    assert stream.getvalue().count("\n") == 1 and capsys.readouterr().err == ""
    with pytest.raises(TypeError):
        board.trace = 5


def test_trace_may_use_its_own_board():
    # The lines are handed over after the board is let go: a request from inside the trace runs, and its
    # own lines follow those being handed over.
    board = pll5712.Board(simulate=True)
    lines = []

    def trace(line):
        lines.append(line[:8])
        if len(lines) == 1:
            board.power(True)

    board.trace = trace
    board.power(False)
    assert lines == ["TX 0F 01", "TX 0F 02"]


def test_an_error_in_the_trace_is_reported_and_the_request_stands(monkeypatch):
    reported = []
    monkeypatch.setattr(sys, "unraisablehook", lambda u: reported.append((u.exc_type, u.object)))
    lines = []

    def trace(line):
        lines.append(line)
        raise RuntimeError("trace broke")

    board = pll5712.Board(simulate=True, trace=trace)
    assert board.read(3, activate=1)[0x7] == 0x70C000
    # Every line still reached the trace: two selection words, twelve requests and replies, the activation.
    assert len(lines) == 2 + 12 * 2 + 1
    assert reported == [(RuntimeError, trace)] * len(lines)


def test_a_trace_waiting_for_another_thread_on_the_same_board_does_not_deadlock():
    board = pll5712.Board(simulate=True)
    seen = []

    def trace(line):
        seen.append(line[:8])
        if len(seen) == 1:
            other = threading.Thread(target=board.power, args=(True,))
            other.start()
            other.join(10)
            assert not other.is_alive()

    board.trace = trace
    board.power(False)
    # The other thread's lines were handed over by this one, after its own.
    assert seen == ["TX 0F 01", "TX 0F 02"]


def test_a_board_whose_trace_refers_back_to_its_owner_is_freed():
    class Bench:
        def __init__(self):
            self.lines = []
            self.board = pll5712.Board(simulate=True, trace=self.log)

        def log(self, line):
            self.lines.append(line)

    bench = Bench()
    bench.board.power(True)
    assert bench.lines
    gone = weakref.ref(bench)
    del bench
    gc.collect()
    assert gone() is None


@pytest.mark.parametrize(
    "request_, name",
    [
        (lambda b: b.power(None), "on"),
        (lambda b: b.power(0.5), "on"),
        (lambda b: b.power(math.nan), "on"),
        (lambda b: b.power(1), "on"),
        (lambda b: b.external("yes"), "on"),
        (lambda b: b.apply(PROFILE_FILE, verify=None), "verify"),
        (lambda b: b.apply(PROFILE_FILE, verify=0), "verify"),
        (lambda b: pll5712.Board(simulate=None), "simulate"),
        (lambda b: pll5712.Board(simulate=1), "simulate"),
    ],
)
def test_a_yes_or_no_is_true_or_false_and_nothing_else(request_, name, traced):
    with pytest.raises(TypeError, match=f"{name}: expected True or False"):
        request_(traced.board)
    assert traced.lines == []


@pytest.mark.parametrize(
    "request_",
    [
        lambda b: b.activate(" 5"),
        lambda b: b.activate("05 "),
        lambda b: b.read(" 5 "),
        lambda b: b.write_regs(" 5", {}),
        lambda b: b.write(pll5712.plan(profile=" 5")),
        lambda b: b.write(pll5712.plan(), profile="5 "),
    ],
)
def test_one_profile_rule_for_every_method(request_, traced):
    request_(traced.board)
    selection = traced.tx()[0]
    assert selection[3:5] in ("71", "91") and selection[6:8] == "40", selection


def test_reading_leaves_the_profile_asked_for_running(traced):
    def last_word(sent):
        return [p[:11] for p in sent if p.startswith("0F")][-1]

    b = traced.board
    b.read(4, activate=2)
    sent = traced.tx()
    assert sent[0][:11] == "0F 71 00 00" and sent[1][:11] == "0F 91 00 00" and last_word(sent) == "0F 90 80 00"
    b.dump([5, 6], activate="02")
    assert last_word(traced.tx()) == "0F 90 80 00"
    b.apply(PROFILE_FILE, activate=0)
    assert last_word(traced.tx()) == "0F 90 00 00"
    b.dump([5, 6])
    assert last_word(traced.tx()) == "0F 91 80 00"
    with pytest.raises(pll5712.InputRefused, match="«32»"):
        b.read(1, activate=32)
    assert traced.tx() == []


def test_apply_takes_any_mapping_and_registers_by_address(traced):
    as_names = {"format": "pll5712-profiles", "version": 1,
                "profiles": [{"profile": 4, "registers": {"R02": "200062", "R0C": "C00015"}}]}
    as_addresses = {"format": "pll5712-profiles", "version": 1,
                    "profiles": (types.MappingProxyType({"profile": 4, "registers": {0x2: "200062", 0xC: "C00015"}}),)}
    traced.board.apply(as_names)
    by_name = [p[:11] for p in traced.tx()]
    traced.board.apply(types.MappingProxyType(as_addresses))
    assert [p[:11] for p in traced.tx()] == by_name != []


@pytest.mark.parametrize(
    "profile, error, fragment",
    [
        ({"profile": 1, "plan": {"fout": math.nan}}, pll5712.InputRefused, "profiles[0].plan.fout: nan"),
        ({"profile": 1, "plan": {"fout": -math.inf}}, pll5712.InputRefused, "profiles[0].plan.fout: -inf"),
        ({"profile": 1, "plan": {"dsm": {1, 2}}}, TypeError, "profiles[0].plan.dsm: a set"),
        ({"profile": 1, "plan": {3: "x"}}, TypeError, "profiles[0].plan: a key is a str"),
        ({"profile": 1, "registers": {0xB: "B00000"}}, pll5712.InputRefused, "«11»"),
    ],
)
def test_a_mapping_that_json_cannot_hold_is_refused_by_where(profile, error, fragment, traced):
    with pytest.raises(error) as caught:
        traced.board.apply({"format": "pll5712-profiles", "version": 1, "profiles": [profile]})
    assert fragment in str(caught.value)
    assert traced.lines == []


def test_attached_and_repr():
    board = pll5712.Board(simulate=True)
    assert board.attached and repr(board) == "<pll5712.Board simulated>"
    assert pll5712.__version__
    assert repr(pll5712.Board("A1")) == "<pll5712.Board USB 'A1'>"
    assert repr(pll5712.Board(serial="SIM-5712-0001", simulate=True)) == "<pll5712.Board simulated 'SIM-5712-0001'>"


def test_a_serial_is_a_string_and_names_the_simulated_board_too():
    with pytest.raises(TypeError, match="serial: expected str or None, not bool"):
        pll5712.Board(True)
    assert pll5712.Board(serial="SIM-5712-0001", simulate=True).activate(3) is None
    with pytest.raises(pll5712.BoardAbsent, match="Плата «Z9» не найдена; подключены: SIM-5712-0001."):
        pll5712.Board(serial="Z9", simulate=True).activate(3)


def test_boards_without_the_usb_library_is_board_absent(tmp_path):
    code = "import pll5712\ntry:\n    pll5712.boards()\nexcept pll5712.BoardAbsent as e:\n    print(e)"
    env = {**os.environ, "LD_LIBRARY_PATH": str(tmp_path)}
    run = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env, timeout=60)
    assert "libSiUSBXp.so" in run.stdout, run.stdout + run.stderr


def test_two_threads_never_interleave_packets_within_a_request():
    # One thread presses "Записать данные" again and again, the other writes a whole profile file
    # (352 packets, long enough for the two to overlap were they not kept apart).
    press = pll5712.plan(fout=2450.7, profile=1)
    profile_file = {"format": "pll5712-profiles", "version": 1,
                    "profiles": [{"profile": p, "plan": {"fout": 1000 + p}} for p in range(32)]}
    alone = {}
    for name, request in (("press", lambda b: b.write(press)), ("file", lambda b: b.apply(profile_file, verify=False))):
        t = TracedBoard()
        request(t.board)
        alone[name] = t.tx()
    lines = []
    board = pll5712.Board(simulate=True, trace=lines.append)
    rounds = {"press": 300, "file": 20}

    def run(request, count):
        for _ in range(count):
            request()

    threads = [threading.Thread(target=run, args=(lambda: board.write(press), rounds["press"])),
               threading.Thread(target=run, args=(lambda: board.apply(profile_file, verify=False), rounds["file"]))]
    for t in threads:
        t.start()
    for t in threads:
        t.join(120)
    assert not any(t.is_alive() for t in threads)

    sent = [line[3:50] for line in lines if line.startswith("TX ")]
    seen = {"press": 0, "file": 0}
    at = 0
    while at < len(sent):
        name = next((n for n, seq in alone.items() if sent[at : at + len(seq)] == seq), None)
        assert name, f"packets mixed from line {at}: {sent[at : at + 3]}"
        seen[name] += 1
        at += len(alone[name])
    assert seen == rounds
