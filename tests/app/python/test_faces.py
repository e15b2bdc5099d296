"""One table of "Записать данные" requests, sent through the module and through pll-ctl, each on a
fresh simulated board: the same 16-byte packets reach the board, or the same refusal sends none."""

import pytest

import pll5712
from conftest import TracedBoard, needs_pll_ctl, pll_ctl

# Each row as pll-ctl options (without "--"), the texts a user types; the module gets the same texts.
REQUESTS = [
    {},
    {"fout": "2450,7"},
    {"fout": "2450.7"},
    {"fout": "2 450,7 МГц", "fref": "100", "fpd": "12,5"},
    {"fout": "5000", "dsm": "Целочисленный", "icp": "0,625 мА", "pdp": "+", "out": "Serial Data Out"},
    {"fout": "4100.25", "dsm": "1", "icp": "3", "pdp": "0", "out": "5"},
    {"fout": "3600", "icp": "2.5 мА", "out": "'0'"},
    {"profile": "07", "trig": "Внешний запуск"},
    {"profile": "31", "trig": "1"},
    {"profile": "5"},
    {"mode": "lfm"},
    {"mode": "lfm", "fout": "2400,5", "dev": "20", "step": "250", "time": "100", "profile": "12"},
    {"mode": "lfm", "dev": "0,5", "step": "1.5", "time": "3", "repeat": "Однократный", "dir": "Вниз по частоте"},
    {"mode": "lfm", "repeat": "1", "dir": "1", "trig": "0"},
    {"mode": "lfm", "step": "1000000"},
    {"mode": "direct"},
    {"mode": "direct", "fout": "3625,5"},
    {"mode": "direct", "fref": "40", "fout": "1200.5", "profile": "31"},
    # refused: no packet from either face, the same message
    {"fout": "1000000000"},
    {"fref": "0,0"},
    {"mode": "lfm", "step": "0"},
    {"mode": "direct", "fout": "20000"},
    {"profile": "32"},
    {"dsm": "Дробный - SDM9"},
    {"mode": "ramp"},
]


@needs_pll_ctl
@pytest.mark.parametrize("request_", REQUESTS, ids=[str(i) for i in range(len(REQUESTS))])
def test_module_sends_what_pll_ctl_sends(request_, traced):
    args = [a for key, value in request_.items() for a in (f"--{key}", value)]
    report, cli_packets = pll_ctl("write", *args)
    try:
        traced.board.write(pll5712.plan(**request_))
    except pll5712.InputRefused as refused:
        assert report["status"] == "refused" and report["exit_code"] == 2
        assert str(refused) == report["message"]
        assert cli_packets == [] and traced.tx() == []
        return
    assert report["status"] == "done"
    assert traced.tx() == cli_packets
    assert len(cli_packets) == (1 if request_.get("mode") == "direct" else 11)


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
