"""Board(simulate=False) over the fault-injecting libSiUSBXp.so, one fresh interpreter per case:
every kind of failure is its own exception, reports how far the request got, and a failed transfer
leaves a board that calls the library no more until reopen()."""

import json
import os
import subprocess
import sys

import pytest

from conftest import needs_fault_usb, on_fault_board

WRITE = "attempt(lambda: board.write(pll5712.plan()))"


def writes(calls):
    return [c for c in calls if c.startswith("Write")]


def test_no_usb_library_is_a_board_absent_for_every_request(tmp_path):
    code = """
import json, pll5712
board = pll5712.Board()
found = []
for request in (lambda: board.write(pll5712.plan()), lambda: board.activate(1), lambda: board.power(True),
                lambda: board.external(True), lambda: board.read(0), lambda: board.write_regs(0, {2: 0x20003C}),
                lambda: board.dump([0]),
                lambda: board.apply({"format": "pll5712-profiles", "version": 1, "profiles": [{"profile": 0, "plan": {}}]})):
    try:
        request()
        found.append(None)
    except pll5712.BoardAbsent as e:
        found.append([type(e).__name__, str(e), e.sent])
print(json.dumps(found))
"""
    # An empty folder first in the search path, so no libSiUSBXp.so is found by it.
    env = {**os.environ, "LD_LIBRARY_PATH": str(tmp_path)}
    run = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env, timeout=60)
    assert run.returncode == 0, run.stderr
    found = json.loads(run.stdout)
    assert all(f is not None and f[0] == "BoardAbsent" and f[2] == 0 for f in found), found
    # The loader's reason comes first, the window's message last.
    assert "libSiUSBXp.so" in found[0][1] and found[0][1].endswith("Устройство не найдено.")


@needs_fault_usb
@pytest.mark.parametrize(
    "settings, code, expected",
    [
        ("absent", WRITE, [("BoardAbsent", 0, 11, "Устройство не найдено.")]),
        ("absent", "attempt(lambda: board.read(3))", [("BoardAbsent", 0, 2, "Устройство не найдено.")]),
        ("vanish=13", WRITE + "\n" + WRITE,
         [("BoardVanished", 3, 11, "отправлено 3 из 11 слов. Профиль 00 записан не полностью."),
          ("BoardAbsent", 0, 11, "Устройство не найдено.")]),
        ("open-fail", WRITE, [("BoardError", 0, 11, "Ошибка при открытии устройства.")]),
        ("fail-write=3", WRITE, [("BoardError", 3, 11, "Записано  0 из  16 байтов.")]),
        ("fail-read=4", "attempt(lambda: board.read(0))", [("BoardError", 2, 2, "Прочитано  0 из  16 байтов.")]),
        ("fail-write=20", "attempt(lambda: board.apply({'format': 'pll5712-profiles', 'version': 1, 'profiles': ["
                          "{'profile': 1, 'plan': {}}, {'profile': 2, 'plan': {}}]}))",
         [("BoardError", 20, 26, "Записано  0 из  16 байтов.")]),
    ],
)
def test_failure_raises_its_own_exception(settings, code, expected, tmp_path):
    results, calls = on_fault_board(settings, code, tmp_path)
    got = [(r["error"], r["sent"], r["total"]) for r in results]
    assert got == [e[:3] for e in expected]
    for r, e in zip(results, expected):
        assert e[3] in r["message"]
    if settings == "absent":
        assert writes(calls) == []


@needs_fault_usb
def test_after_a_failed_transfer_nothing_reaches_the_library_until_reopen(tmp_path):
    code = """
attempt(lambda: board.write(pll5712.plan()))
attempt(lambda: board.activate(1))
attempt(lambda: board.read(1))
board.reopen()
attempt(lambda: board.activate(1))
"""
    results, calls = on_fault_board("fail-write=3", code, tmp_path)
    assert [r.get("error") for r in results] == ["BoardError", "BoardError", "BoardError", None]
    assert results[1]["message"] == results[0]["message"]
    # Three packets, the failed fourth, nothing for the two refused requests; then the reopened
    # board's one packet (the library loaded afresh, its write count starting again).
    assert len(writes(calls)) == 5
    assert writes(calls)[-1].startswith("Write 0F 90 40 00")
    assert calls.index("Close") > calls.index(writes(calls)[3])


@needs_fault_usb
def test_verify_lists_the_registers_that_read_back_different(tmp_path):
    code = """
attempt(lambda: board.apply({"format": "pll5712-profiles", "version": 1, "profiles": [
    {"profile": 2, "plan": {"fout": 2450.7}},
    {"profile": 5, "registers": {"R02": "20003C", "R08": "844680"}}]}, verify=True))
attempt(lambda: board.apply({"format": "pll5712-profiles", "version": 1, "profiles": [
    {"profile": 5, "registers": {"R02": "20003C"}}]}, verify=False))
"""
    results, _ = on_fault_board("corrupt=5:8:000100,corrupt=5:2:000001", code, tmp_path)
    mismatch, unverified = results
    assert mismatch["error"] == "VerifyMismatch"
    assert mismatch["differences"] == [[5, 0x2, 0x20003C, 0x20003D], [5, 0x8, 0x844680, 0x844780]]
    assert "R02" in mismatch["message"] and "R08" in mismatch["message"] and "20003D" in mismatch["message"]
    assert unverified == {"result": {"profiles": [5], "packets": 2, "verified": False}}
