"""One table of "Записать данные" requests, sent through the module and through pll-ctl, each on a
fresh simulated board: the same 16-byte packets reach the board, or the same refusal sends none."""

import json
import os
import subprocess

import pytest

import pll5712
from conftest import FAULT_USB_DIR, PLL_CTL, TracedBoard, needs_fault_usb, needs_pll_ctl, on_fault_board, pll_ctl

def write(mode, **inputs):
    """A "Записать данные" row: pll-ctl's options, and the same texts as the module's keywords."""
    args = ["write", "--mode", mode] + [a for key, value in inputs.items() for a in (f"--{key}", value)]
    return args, lambda board: board.write(pll5712.plan(mode=mode, **inputs))


def write_regs(profile, trig, rows, raw=False):
    # pll-ctl sends R09 or another profile's R07 only with --raw, as the window's map sends them.
    args = ["write-regs", profile, "--trig", trig] + [f"{r}={w}" for r, w in rows.items()] + (["--raw"] if raw else [])
    return args, lambda board: board.write_regs(profile, rows, trig=trig)


def read(profile, trig):
    return ["read", profile, "--trig", trig], lambda board: board.read(profile, trig=trig)


# The window-versus-pll-ctl table of tests/app/qt/window_vs_cli_test.cpp, row for row (its window-side
# texts where a row gives pll-ctl another spelling), then a few more spellings of list items.
REQUESTS = {
    "FixedInitialTexts": write("fixed"),
    "FixedDecimalComma": write("fixed", fout="2450,7"),
    "FixedDecimalPoint": write("fixed", fref="100", fpd="12.5", fout="2450.7"),
    # pll-ctl's spelling here: the module takes texts as pll-ctl does, without the window's cleaning.
    "FixedTextTheWindowCleans": write("fixed", fout="3 600,5", fpd="50"),
    "FixedListsByText": write("fixed", dsm="Целочисленный", icp="0,625 мА", pdp="+", out="Опорный сигнал Fог",
                              trig="Внешний запуск", profile="17"),
    "FixedListsByPosition": write("fixed", dsm="5", icp="2", pdp="0", out="6", trig="0", profile="7"),
    "FixedTypedOnlyOutAndPointInTheCurrent": write("fixed", out="'0'", icp="3.75 мА"),
    "LfmInitialTexts": write("lfm"),
    "LfmPulledIntoRange": write("lfm", dev="3000", step="500,5", time="2000", repeat="1", dir="Вниз по частоте",
                                trig="Внешний запуск", profile="31"),
    "LfmStepCapped": write("lfm", step="30000", fout="1825"),
    "DirectInitialTexts": write("direct"),
    "DirectBitEight": write("direct", fpd="10"),
    "DirectRoundsTheOutput": write("direct", fout="3610.0"),
    "RefusedZeroFpd": write("fixed", fpd="0,0"),
    "RefusedNBeyondSixteenBits": write("fixed", fout="99999999"),
    "RefusedZeroStep": write("lfm", step="0.0"),
    "RefusedDirectBeyondThePins": write("direct", fpd="50", fout="30000"),
    # A list text that is no item: refused by every face, naming the list.
    "RefusedCurrentInLatinLetters": write("fixed", icp="5 mA"),
    "RefusedCurrentWithoutTheBlank": write("fixed", icp="5мА"),
    "RefusedCurrentWithATrailingBlank": write("fixed", icp="5 мА "),
    "RefusedModeWithATrailingBlank": write("fixed", dsm="Дробный - SDM3 "),
    "RefusedModeInLowerCase": write("lfm", dsm="дробный - sdm3"),
    "RefusedPolarityWithALeadingBlank": write("fixed", pdp=" -"),
    "RefusedPolarityAsAMinusSign": write("fixed", pdp="−"),
    "RefusedOutByAWordOfIt": write("fixed", out="Lock"),
    "RefusedTriggerInLowerCase": write("fixed", trig="внешний запуск"),
    "RefusedRepeatInLowerCase": write("lfm", repeat="повторять"),
    "RefusedDirectionCut": write("lfm", dir="Вверх"),
    "MapRowsWithOwnR07AndR09": write_regs("05", "Запуск от МК",
                                          {"R00": "000002", "R07": "714001", "R08": "844680", "R09": "914000"},
                                          raw=True),
    "MapRowsRedirectedByR07": write_regs("03", "Внешний запуск", {"R02": "200090", "R07": "77C000"}, raw=True),
    "MapNothingTicked": write_regs("31", "Внешний запуск", {}),
    "MapWordPastedIntoTheFirstBox": write_regs("05", "Запуск от МК", {"R02": "200090"}),
    "MapReadRefusesATriggerThatIsNoItem": read("05", "внешний запуск"),
    "ReadProfile31": read("31", "Внешний запуск"),
    "ReadProfile00": read("00", "Запуск от МК"),
    "ActivateByItem": (["activate", "05"], lambda board: board.activate("05")),
    "ActivateByPosition": (["activate", "31"], lambda board: board.activate(31)),
    "PowerOff": (["power", "off"], lambda board: board.power(False)),
    "PowerOnAgain": (["power", "on"], lambda board: board.power(True)),
    "ExternalControlOn": (["external", "on"], lambda board: board.external(True)),
    "LfmListsByPositionAndText": write("lfm", fout="2400,5", dev="20", step="250", time="100", repeat="Однократный",
                                       dir="1", trig="1", profile="12"),
    "FixedOtherItems": write("fixed", fout="4100.25", dsm="Дробный - SDM1", icp="1,25 мА", out="Serial Data Out"),
    "RefusedProfile32": write("fixed", profile="32"),
    "RefusedUnknownItem": write("fixed", dsm="Дробный - SDM9"),
    "RefusedUnknownMode": write("ramp"),
}


@needs_pll_ctl
@pytest.mark.parametrize("name", REQUESTS)
def test_module_sends_what_pll_ctl_sends(name, traced):
    args, request = REQUESTS[name]
    report, cli_packets = pll_ctl(*args)
    try:
        result = request(traced.board)
    except pll5712.InputRefused as refused:
        assert report["status"] == "refused" and report["exit_code"] == 2
        # A number refused by the strict rule is named as it was given: "--fpd" to pll-ctl, "fpd" here.
        assert str(refused) == report["message"].removeprefix("--")
        assert cli_packets == [] and traced.tx() == []
        return
    assert report["status"] == "done", report
    assert traced.tx() == cli_packets != []
    if args[0] == "read":
        assert [f"R{a:02X}" for a in result] == list(report["registers"])
        assert [f"{w:06X}" for w in result.values()] == list(report["registers"].values())


# The window's map rows that are not their register's six hex digits. Both faces refuse them and send
# nothing, each naming the row as its user gave it (pll-ctl quotes its whole argument, "R02=5003C").
MAP_REFUSALS = {
    "MapRefusedShortBox": "5003C",
    "MapRefusedOneDigitAndTwoEmptyBoxes": "9",
    "MapRefusedNonHexDigit": "2G003C",
    "MapRefusedAnotherRegistersWord": "5003C0",
}


@needs_pll_ctl
@pytest.mark.parametrize("name", MAP_REFUSALS)
def test_module_refuses_the_map_rows_pll_ctl_refuses(name, traced):
    args, request = write_regs("05", "Запуск от МК", {"R02": MAP_REFUSALS[name]})
    report, cli_packets = pll_ctl(*args)
    assert report["status"] == "refused" and report["exit_code"] == 2 and cli_packets == []
    assert "R02" in report["message"]
    with pytest.raises(pll5712.InputRefused, match="^R02: слово"):
        request(traced.board)
    assert traced.tx() == []


@pytest.mark.parametrize(
    "as_python, as_text",
    [
        ({"fout": 2450.7, "profile": 7}, {"fout": "2450,7", "profile": "07"}),
        ({"mode": "lfm", "dev": 0.5, "step": 1.5, "time": 3, "dir": 1}, {"mode": "lfm", "dev": "0,5", "step": "1,5", "time": "3", "dir": "Вниз по частоте"}),
        ({"fref": 40, "fpd": 12.5, "icp": 2}, {"fref": "40", "fpd": "12,5", "icp": "2,5 мА"}),
    ],
)
def test_python_numbers_send_what_their_texts_send(as_python, as_text):
    by_number, by_text = TracedBoard(), TracedBoard()
    by_number.board.write(pll5712.plan(**as_python))
    by_text.board.write(pll5712.plan(**as_text))
    assert by_number.tx() == by_text.tx() != []


def test_write_into_another_profile_is_the_plan_made_for_it(traced):
    traced.board.write(pll5712.plan(fout=2450.7, profile=9))
    made_for_9 = traced.tx()
    traced.board.write(pll5712.plan(fout=2450.7), profile=9)
    assert traced.tx() == made_for_9
    traced.board.write(pll5712.plan(fout=2450.7), profile="09")
    assert traced.tx() == made_for_9
    assert made_for_9[0].startswith("0F 72 40 00")
    with pytest.raises(pll5712.InputRefused):
        traced.board.write(pll5712.plan(), profile=32)
    assert traced.tx() == []


def _profiles(*entries):
    return {"format": "pll5712-profiles", "version": 1, "profiles": list(entries)}


def _raw(profile):
    return {"profile": profile, "registers": {"R00": "000000", "R02": "200090"}}


# Batches that stop part-way on the fault-injecting library: pll-ctl --json and the module's exception
# report the same file-level count, the same profiles and the same message.
BATCHES_CUT_SHORT = {
    # Three profiles of two raw words: the first written whole, the second's third packet fails.
    "ApplyFailsInTheSecondProfile": ("fail-write=5", _profiles(_raw(1), _raw(2), _raw(3)), False),
    # The same file read back: every profile written, the second read-back fails.
    "ApplyVerifyFailsReadingBack": ("fail-read=4", _profiles(_raw(1), _raw(2), _raw(3)), True),
    # Plans: the second profile's fifth word fails.
    "ApplyPlansFailPartWay": ("fail-write=15", _profiles({"profile": 0, "plan": {"fout": "2450,7"}},
                                                        {"profile": 7, "plan": {"mode": "lfm"}}), False),
}


@needs_pll_ctl
@needs_fault_usb
@pytest.mark.parametrize("name", BATCHES_CUT_SHORT)
def test_a_batch_cut_short_is_reported_alike(name, tmp_path):
    settings, contents, verify = BATCHES_CUT_SHORT[name]
    path = tmp_path / "profiles.json"
    path.write_text(json.dumps(contents, ensure_ascii=False), encoding="utf-8")
    env = {**os.environ, "LD_LIBRARY_PATH": FAULT_USB_DIR, "PLL_FAKE_USB": settings}
    run = subprocess.run([PLL_CTL, "--json", "apply", str(path)] + (["--verify"] if verify else []),
                         capture_output=True, text=True, env=env, timeout=60)
    report = json.loads(run.stdout)
    assert report["status"] == "board-error" and run.returncode == 3, report

    code = f"attempt(lambda: board.apply({str(path)!r}, verify={verify}))"
    results, _ = on_fault_board(settings, code, tmp_path)
    (raised,) = results
    assert raised["error"] == "BoardError"
    assert (raised["sent"], raised["total"]) == (report["sent"], report["total"])
    assert 0 < report["sent"] < report["total"]
    assert raised["profiles"] == report["profiles"]
    assert [p["complete"] for p in report["profiles"]].count(True) < len(report["profiles"])
    assert raised["message"] == report["message"]


# The board a face names, on a bench of three: Board(serial=...) and PLL_BOARD reach the board pll-ctl's
# --board and PLL_BOARD reach, and no other. Each row: the stand-in library's boards, PLL_BOARD, the
# module's serial argument, pll-ctl's --board, the boards written to (as the library's log names them)
# and the exception the module raises (pll-ctl's exit code then 4 or 2).
BOARD_CHOICES = {
    "NoChoiceIsDeviceZero": ("boards=A1:B2:C3", None, None, None, ["A1"], None),
    "SerialArgument": ("boards=A1:B2:C3", None, "B2", "B2", ["B2"], None),
    "Variable": ("boards=A1:B2:C3", "C3", None, None, ["C3"], None),
    "ArgumentOverVariable": ("boards=A1:B2:C3", "C3", "B2", "B2", ["B2"], None),
    "MovedByReplug": ("boards=A1:B2:C3,reorder=0:C3:B2:A1", None, "B2", "B2", ["B2"], None),
    "Unknown": ("boards=A1:B2:C3", None, "Z9", "Z9", [], "BoardAbsent"),
    "Doubled": ("boards=A1:B2:A1", None, "A1", "A1", [], "InputRefused"),
}


def _written_boards(calls):
    return [c.split()[1][1:] for c in calls if c.startswith("Write @")]


@needs_pll_ctl
@needs_fault_usb
@pytest.mark.parametrize("name", BOARD_CHOICES)
def test_the_board_named_is_the_one_written_to(name, tmp_path):
    settings, variable, serial, option, written, error = BOARD_CHOICES[name]
    environment = {"PLL_BOARD": variable} if variable else {}
    results, calls = on_fault_board(settings, f"attempt(lambda: pll5712.Board({serial!r}).activate(5))",
                                    tmp_path, **environment)
    (result,) = results
    assert result.get("error") == error, result
    assert _written_boards(calls) == written

    log = tmp_path / "ctl.log"
    env = {k: v for k, v in os.environ.items() if k != "PLL_BOARD"}
    env.update(environment, LD_LIBRARY_PATH=FAULT_USB_DIR, PLL_FAKE_USB=f"{settings},log={log}")
    args = [PLL_CTL, "--json"] + (["--board", option] if option else []) + ["activate", "5"]
    run = subprocess.run(args, capture_output=True, text=True, env=env, timeout=60)
    assert run.returncode == {None: 0, "BoardAbsent": 4, "InputRefused": 2}[error], run.stderr
    assert _written_boards(log.read_text().splitlines()) == written
    if error:
        assert result["message"] == json.loads(run.stdout)["message"]


@needs_pll_ctl
@needs_fault_usb
def test_boards_lists_what_pll_ctl_lists(tmp_path):
    settings = "boards=A1:B2:C3,no-serial=2"
    code = """
attempt(lambda: [[b.index, b.serial, b.description, repr(b)] for b in pll5712.boards()])
attempt(lambda: [pll5712.Board(s).serial for s in ("B2", None)] + [pll5712.Board(simulate=True).serial])
"""
    listed, serials = (r["result"] for r in on_fault_board(settings, code, tmp_path)[0])
    env = {**os.environ, "LD_LIBRARY_PATH": FAULT_USB_DIR, "PLL_FAKE_USB": settings}
    run = subprocess.run([PLL_CTL, "--json", "boards"], capture_output=True, text=True, env=env, timeout=60)
    assert run.returncode == 0, run.stderr
    assert [[b["index"], b["serial"], b["description"]] for b in json.loads(run.stdout)["boards"]] == \
        [entry[:3] for entry in listed]
    assert listed[2][1] == ""
    assert listed[0][3] == "<pll5712.BoardInfo index=0 serial='A1' description='PLL 5712 simulated board'>"
    assert serials == ["B2", "A1", "SIM-5712-0001"]
    # No board attached: an empty list; no library: BoardAbsent, as pll-ctl's exit code 4.
    (none,), _ = on_fault_board("absent", "attempt(pll5712.boards)", tmp_path)
    assert none == {"result": []}
