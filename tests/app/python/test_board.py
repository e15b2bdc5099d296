"""pll5712.Board on the simulated board: every request's packets, the read-back round trip, profile
files, the trace, the board's lifecycle and two threads sharing one board."""

import io
import json
import threading
import time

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
        (lambda b: b.activate(32), pll5712.InputRefused, "Активный профиль"),
        (lambda b: b.activate("x"), pll5712.InputRefused, "Активный профиль"),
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
        (lambda b: b.write_regs(1, {2: 0x20003C, "R02": "20003C"}), pll5712.InputRefused, "дважды"),
        (lambda b: b.write_regs(1, [(2, 0x20003C)]), TypeError, "mapping"),
        (lambda b: b.write_regs(1, {2: 1.5}), TypeError, "word"),
        (lambda b: b.write(pll5712.plan(), profile="абв"), pll5712.InputRefused, "Запись в профиль"),
        (lambda b: b.dump([1, 1]), pll5712.InputRefused, "дважды"),
        (lambda b: b.dump([32]), pll5712.InputRefused, "от 0 до 31"),
        (lambda b: b.dump("0-40"), pll5712.InputRefused, "от 0 до 31"),
    ],
)
def test_refused_request_sends_nothing(request_, error, fragment, traced):
    with pytest.raises(error, match=fragment):
        request_(traced.board)
    assert traced.lines == []


def expected_profile(words, profile):
    """The twelve words a read of `profile` gives after `words` were written into it: the read's own
    selection words in R07 and R09, the chip's initial words where nothing was written."""
    initial = dict(zip(ALL_REGISTERS, [0x000001, 0x100000, 0x20003C, 0x300000, 0x400000, 0x500000,
                                       0x60FFFF, 0x700000, 0x844680, 0x900000, 0xA0FF38, 0xC00015]))
    held = {**initial, **{w >> 20: w for w in words}}
    held[0x7] = 0x700000 | profile << 14
    held[0x9] = 0x900000 | profile << 14
    return [held[a] for a in ALL_REGISTERS]


def test_read_back_round_trip(traced):
    b = traced.board
    lfm = pll5712.plan(mode="lfm", fout=2450.7, profile=5)
    b.write(lfm)
    b.write_regs(6, {"R02": "200062", "R08": "844688"})
    traced.tx()
    assert b.read(5) == expected_profile(lfm.words, 5)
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
    with pytest.raises(TypeError):
        traced.board.apply({"profiles": {1, 2}})
    assert traced.lines == []


def test_exception_classes():
    assert issubclass(pll5712.InputRefused, ValueError)
    for cls in (pll5712.InputRefused, pll5712.BoardAbsent, pll5712.BoardError, pll5712.VerifyMismatch):
        assert issubclass(cls, pll5712.Error) and cls.__module__ == "pll5712"
    assert issubclass(pll5712.BoardVanished, pll5712.BoardAbsent)
    assert not issubclass(pll5712.BoardError, ValueError)


def test_closed_board_refuses_until_reopened(traced):
    with traced.board as b:
        b.power(False)
    assert traced.board.closed
    with pytest.raises(pll5712.BoardError, match="reopen"):
        traced.board.power(True)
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
    with pytest.raises(ValueError, match="simulated"):
        pll5712.Board(trace=True)


def test_trace_may_not_use_its_own_board():
    board = pll5712.Board(simulate=True)
    caught = []

    def trace(line):
        try:
            board.power(True)
        except ValueError as e:
            caught.append(e)

    board.trace = trace
    board.power(False)
    assert len(caught) == 1 and "trace" in str(caught[0])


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


def test_a_thread_waiting_for_the_board_does_not_hold_the_gil():
    # The first request is held inside its trace while it owns the board; a second request then waits
    # for the board. Were it waiting with the GIL held, this thread could not run on, and the first
    # request could not finish: the test would hang.
    board = pll5712.Board(simulate=True)
    inside, release = threading.Event(), threading.Event()

    def trace(line):
        if not inside.is_set():
            inside.set()
            release.wait(10)

    board.trace = trace
    first = threading.Thread(target=board.power, args=(False,))
    first.start()
    assert inside.wait(10)
    second = threading.Thread(target=board.power, args=(True,))
    second.start()
    time.sleep(0.05)
    assert second.is_alive()
    release.set()
    first.join(10)
    second.join(10)
    assert not first.is_alive() and not second.is_alive()
