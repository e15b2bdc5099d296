"""pll5712.plan(): the press "Записать данные" computes, from Python values or window texts."""

import math
import pickle

import pytest

import pll5712
from conftest import needs_pll_ctl, pll_ctl

FIXED_WORDS = [0x700000, 0x000002, 0x200090, 0x400000, 0x60FFFF, 0x840648,
               0xA00007, 0xC00015, 0x100000, 0x300000, 0x500000]


@pytest.mark.parametrize(
    "inputs, words, packets",
    [
        ({}, FIXED_WORDS, None),
        ({"mode": "lfm"}, FIXED_WORDS[:8] + [0x1051EB, 0x30143E, 0x500004], None),
        ({"profile": "07", "trig": "Внешний запуск"}, [0x71C001] + FIXED_WORDS[1:], None),
        ({"mode": "direct"}, [], [bytes.fromhex("0F 04 16 00 09 12")]),
    ],
    ids=["fixed", "lfm", "profile-07-external", "direct"],
)
def test_window_worked_values(inputs, words, packets):
    p = pll5712.plan(**inputs)
    assert p.words == words
    if packets is None:
        packets = [bytes([0x0F, w >> 16, (w >> 8) & 0xFF, w & 0xFF]) for w in words]
    assert p.packets == packets


def test_figures_are_numbers_of_the_press():
    p = pll5712.plan(fout=2450.7)
    assert (p.R, p.N, p.frac, p.prescaler_code, p.low_band) == (2, 98, 1835, 1, False)
    assert p.fpd_mhz == 25.0 and p.fref_mhz == 50.0 and p.profile == 0 and p.mode == "fixed"
    assert p.fout_actual_mhz == pytest.approx(25 * (98 + 1835 / 65535), abs=1e-12)
    assert p.fout_error_hz == pytest.approx((p.fout_actual_mhz - 2450.7) * 1e6)
    assert p.sweep is None and p.direct is None

    lfm = pll5712.plan(mode="lfm", step=333)
    s = lfm.sweep
    assert s.step_khz_requested == 333 and s.step_khz == pytest.approx(333, rel=1e-4)
    assert s.deviation_mhz == pytest.approx(s.steps * s.step_khz / 1000)
    assert s.duration_us == pytest.approx(s.steps * s.dwell_cycles / lfm.fpd_mhz)
    assert (s.repeat, s.down) == (True, False)

    d = pll5712.plan(mode="direct", fout=3625.5).direct
    assert (d.divider, d.ref_div_code, d.fpd_mhz) == (145, 1, 25.0)


@pytest.mark.parametrize(
    "given",
    [2450.7, "2450.7", "2450,7", "2 450,7", " 2450.70 ", "2\u00a0450,7"],
)
def test_number_as_float_or_as_plain_decimal_text(given):
    assert pll5712.plan(fout=given).words == pll5712.plan(fout="2450,7").words


# A number given as text is a plain decimal or nothing: what the window would clean into another number
# (an exponent, a sign, a unit, a hex prefix, a grouping comma) or replace by its initial text (zero,
# empty) is refused, naming the keyword.
@pytest.mark.parametrize(
    "key, given, problem",
    [
        ("fout", "1e3", "без знака, показателя степени и букв"),
        ("fout", "2,450.7", "больше одного десятичного разделителя"),
        ("fout", "0x100", "без знака, показателя степени и букв"),
        ("fout", "abc", "без знака, показателя степени и букв"),
        ("fout", "2 450,7 МГц", "без знака, показателя степени и букв"),
        ("fout", "", "значение пустое"),
        ("fout", "-2450", "без знака, показателя степени и букв"),
        ("fout", "nan", "без знака, показателя степени и букв"),
        ("fout", 0, "больше нуля"),
        ("fout", "0", "больше нуля"),
        ("fout", -0.0, "больше нуля"),
        ("fout", 0.0, "больше нуля"),
        ("fpd", 0, "больше нуля"),
        ("fref", "0,0", "больше нуля"),
        ("step", "0", "больше нуля"),
        ("time", "", "значение пустое"),
        ("dev", "1e1", "без знака, показателя степени и букв"),
    ],
)
def test_number_text_that_is_not_a_plain_decimal_is_refused(key, given, problem):
    with pytest.raises(pll5712.InputRefused) as caught:
        pll5712.plan(mode="lfm", **{key: given})
    assert str(caught.value).startswith(f"{key} «")
    assert problem in str(caught.value)


def test_only_fout_is_positional():
    assert pll5712.plan(2450.7) == pll5712.plan(fout=2450.7)
    with pytest.raises(TypeError):
        pll5712.plan(2450, "lfm")


@pytest.mark.parametrize(
    "inputs, figure",
    [
        ({"fout": 1e-7}, "fout_requested_mhz"),
        ({"fout": 2.5e-5}, "fout_requested_mhz"),
        ({"fout": 0.1 + 0.2}, "fout_requested_mhz"),
        ({"fref": 123456789.0, "fpd": 1e4, "fout": 1e6}, "fref_mhz"),
    ],
)
def test_float_reaches_the_plan_unchanged(inputs, figure):
    # Written out with an exponent, 1e-07 would be cleaned into 107 and 1.23456789e+08 into 123456789008.
    given = next(value for key, value in inputs.items() if figure.startswith(key))
    assert getattr(pll5712.plan(**inputs), figure) == given


@pytest.mark.parametrize(
    "key, text, position",
    [
        ("dsm", "Целочисленный", 0),
        ("icp", "2,5 мА", 2),
        ("pdp", "+", 0),
        ("out", "Опорный сигнал Fог", 4),
        ("profile", "17", 17),
        ("dir", "Вниз по частоте", 1),
    ],
)
def test_list_item_by_text_or_position(key, text, position):
    by_text = pll5712.plan(mode="lfm", **{key: text})
    assert pll5712.plan(mode="lfm", **{key: position}).words == by_text.words
    assert by_text.inputs[key] == pll5712.list_items(key)[position] == text
    assert by_text.words != pll5712.plan(mode="lfm").words


# The two lists whose items say yes or no take True and False, their items' texts and the module's
# names for them; an int position is refused, as position 1 is the "no" of both and would read 1 as no.
@pytest.mark.parametrize(
    "key, yes, no",
    [
        ("trig", "Внешний запуск", "Запуск от МК"),
        ("repeat", "Повторять", "Однократный"),
    ],
)
def test_yes_no_list_takes_bool_and_never_an_int_position(key, yes, no):
    for given, item in ((True, yes), (False, no), (yes, yes), (no, no), ("0", yes), ("1", no)):
        assert pll5712.plan(mode="lfm", **{key: given}).inputs[key] == item, given
    assert pll5712.list_items(key) == [yes, no]
    for position in (0, 1):
        with pytest.raises(TypeError, match="True or False"):
            pll5712.plan(mode="lfm", **{key: position})


def test_named_items():
    assert pll5712.plan(trig=pll5712.TRIG_EXTERNAL).trigger == 1 == pll5712.plan(trig=True).trigger
    assert pll5712.plan(trig=pll5712.TRIG_MCU).trigger == 0
    sweep = pll5712.plan(mode="lfm", repeat=pll5712.ONE_SHOT, dir=pll5712.DOWN).sweep
    assert (sweep.repeat, sweep.down) == (False, True)
    sweep = pll5712.plan(mode="lfm", repeat=pll5712.REPEAT, dir=pll5712.UP).sweep
    assert (sweep.repeat, sweep.down) == (True, False)


def test_list_items_without_a_key_lists_the_keys():
    keys = pll5712.list_items()
    assert keys == ["dsm", "icp", "pdp", "out", "trig", "profile", "repeat", "dir"]
    assert all(pll5712.list_items(k) for k in keys)
    with pytest.raises(KeyError):
        pll5712.list_items("fout")


def test_plan_is_comparable_hashable_and_picklable():
    p = pll5712.plan(fout=2450.7, mode="lfm", profile=3)
    same = pll5712.plan(fout="2 450,7", mode="lfm", profile="03")
    assert p == same and hash(p) == hash(same) and len({p, same}) == 1
    assert p != pll5712.plan(fout=2450.8, mode="lfm", profile=3)
    assert p != "a plan"
    back = pickle.loads(pickle.dumps(p))
    assert back == p and back.words == p.words and back.to_dict() == p.to_dict()


@pytest.mark.parametrize(
    "inputs, error, fragment",
    [
        ({"fout": -1.0}, pll5712.InputRefused, "неотрицательным"),
        ({"fout": -5}, pll5712.InputRefused, "отрицательным"),
        ({"fref": math.nan}, pll5712.InputRefused, "Частота ОГ"),
        ({"step": math.inf, "mode": "lfm"}, pll5712.InputRefused, "Шаг"),
        ({"fref": "0,0"}, pll5712.InputRefused, "fref «0,0»"),
        ({"fout": 1e9}, pll5712.InputRefused, "fout «1000000000»: Недопустимое значение «Значение частоты"),
        ({"fpd": "0,000001"}, pll5712.InputRefused, "fpd «0,000001»: Недопустимое значение «Частота ФД"),
        ({"mode": "sweep"}, pll5712.InputRefused, "fixed, lfm или direct"),
        ({"dsm": 6}, pll5712.InputRefused, "от 0 до 5"),
        ({"icp": "7 мА"}, pll5712.InputRefused, "Ток накачки"),
        ({"profile": 32}, pll5712.InputRefused, "Запись в профиль"),
        ({"profile": "x"}, pll5712.InputRefused, "Запись в профиль"),
        ({"profile": 10**400}, pll5712.InputRefused, "Запись в профиль"),
        ({"fout": 10**400}, pll5712.InputRefused, "выходного сигнала"),
        ({"dsm": 1.0}, TypeError, "dsm"),
        ({"fout": True}, TypeError, "fout"),
        ({"fout": [1]}, TypeError, "fout"),
        ({"fout": None, "mode": 1}, TypeError, "mode"),
        ({"dsm": True}, TypeError, "dsm"),
        ({"profile": True}, TypeError, "profile"),
        ({"colour": "red"}, TypeError, "plan() got an unexpected keyword argument 'colour'"),
    ],
)
def test_refusals(inputs, error, fragment):
    with pytest.raises(error) as caught:
        pll5712.plan(**inputs)
    assert fragment in str(caught.value)
    if error is pll5712.InputRefused:
        assert isinstance(caught.value, ValueError)
        assert (caught.value.sent, caught.value.messages) == (0, [str(caught.value)])


# The same requests as pll-ctl options: the module's plan must be pll-ctl's, key for key.
CLI_REQUESTS = [
    {},
    {"fout": "2450,7"},
    {"fout": "2450.7", "fpd": "10", "dsm": "0", "icp": "2.5 мА", "pdp": "+"},
    {"mode": "lfm", "fout": "1000", "dev": "3", "step": "777", "time": "12,5", "dir": "1", "repeat": "Однократный"},
    {"mode": "direct", "fout": "3625,5", "fref": "40"},
    {"profile": "31", "trig": "Внешний запуск", "out": "'0'"},
]


@needs_pll_ctl
@pytest.mark.parametrize("request_", CLI_REQUESTS, ids=range(len(CLI_REQUESTS)))
def test_to_dict_is_pll_ctl_plan_json(request_):
    args = [a for key, value in request_.items() for a in (f"--{key}", value)]
    report, sent = pll_ctl("plan", *args)
    assert report["status"] == "done" and sent == []
    assert pll5712.plan(**request_).to_dict() == report["plan"]
