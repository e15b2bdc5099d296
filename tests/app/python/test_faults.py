"""Board(simulate=False) over the fault-injecting libSiUSBXp.so, one fresh interpreter per case:
every kind of failure is its own exception, reports how far the request got, and a failed transfer
leaves a board that calls the library no more until reopen()."""

import fcntl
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
    assert [r.get("error") for r in results] == ["BoardError", "BoardFailed", "BoardFailed", None]
    # The failure's own text once, without the window's "closing" notice; then the failed state's, which
    # says what to do.
    assert "Записано  0 из  16 байтов" in results[0]["message"] and "закрывается" not in results[0]["message"]
    assert "reopen()" in results[1]["message"] and "Записано" not in results[1]["message"]
    # Three packets, the failed fourth, nothing for the two refused requests; then the reopened
    # board's one packet (the library loaded afresh, its write count starting again).
    assert len(writes(calls)) == 5
    assert writes(calls)[-1].startswith("Write 0F 90 40 00")
    # The handle the failed write left open is closed once, by reopen(); each request closes its own.
    assert calls.count("Open") == calls.count("Close") == 2
    assert calls.index("Close") > calls.index(writes(calls)[3])


@needs_fault_usb
def test_a_real_board_traces_what_reached_it_and_what_came_back(tmp_path):
    # Every packet as the library took it and every reply, without the simulated board's decoding; None
    # stops the trace, the write that failed is not among the lines, and a reopen keeps the trace.
    code = """
lines = []
board.trace = lines.append
attempt(lambda: board.read(3))
attempt(lambda: board.activate(1))
board.trace = None
attempt(lambda: board.activate(2))
board.trace = lines.append
attempt(lambda: board.write(pll5712.plan()))
board.reopen()
attempt(lambda: board.activate(3))
results.append(lines)
"""
    # read(3) writes 14 packets (two selection words, twelve requests), each activate one: the write's
    # fourth packet is the library's 20th write.
    results, calls = on_fault_board("fail-write=19", code, tmp_path)
    lines = results.pop()
    assert [r.get("error") for r in results] == [None, None, None, "BoardError", None]
    assert results[3]["sent"] == 3
    logged = [c[len("Write "):] for c in writes(calls)]
    assert len(logged) == 21
    # activate(2), with the trace off (bytes 4..15 are whatever the last reply left in the buffer)
    untraced = next(i for i, w in enumerate(logged) if w.startswith("0F 90 80 00 "))
    tx = [line[3:] for line in lines if line.startswith("TX ")]
    assert tx == logged[:untraced] + logged[untraced + 1:-2] + logged[-1:]
    # The twelve replies of read(3): 16 bytes each, the request's command first.
    rx = [line[3:] for line in lines if line.startswith("RX ")]
    assert len(rx) == 12 and all(len(r.split()) == 16 and r.startswith("8F ") for r in rx), rx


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


# The calls of one "Записать данные" of eleven packets: the open's presence check (2 calls), SetTimeouts,
# Open, then for each packet a presence check (2 calls) and the Write; packet k's check is call 4 + 3k.
@needs_fault_usb
@pytest.mark.parametrize("packet", range(11))
@pytest.mark.parametrize("lands_on", ["presence check", "write"])
def test_unplugged_at_any_packet_is_board_vanished(packet, lands_on, tmp_path):
    call = 4 + 3 * packet + (2 if lands_on == "write" else 0)
    results, calls = on_fault_board(f"vanish={call}", WRITE, tmp_path)
    assert (results[0]["error"], results[0]["sent"], results[0]["total"]) == ("BoardVanished", packet, 11)
    assert f"отправлено {packet} из 11 слов" in results[0]["message"]
    assert calls.count("Open") == calls.count("Close") == 1


@needs_fault_usb
def test_board_vanished_part_way_needs_no_reopen(tmp_path):
    # Unplugged on a write, then plugged in again (a fresh library load stands for the replug here): the
    # next request goes out without reopen(), as after any other vanish.
    code = """
attempt(lambda: board.write(pll5712.plan()))
attempt(lambda: board.activate(1))
"""
    results, calls = on_fault_board("vanish=9", code, tmp_path)
    assert results[0]["error"] == "BoardVanished" and results[1] == {"result": None}
    assert writes(calls)[-1].startswith("Write 0F 90 40 00")


@needs_fault_usb
def test_closed_board_says_so_and_closes_the_device_once(tmp_path):
    code = """
attempt(lambda: board.activate(1))
board.close()
attempt(lambda: board.activate(2))
board.close()
del board
"""
    results, calls = on_fault_board("", code, tmp_path)
    assert results[0] == {"result": None}
    assert results[1]["error"] == "BoardClosed" and "reopen()" in results[1]["message"]
    assert calls.count("Open") == calls.count("Close") == 1


@needs_fault_usb
def test_two_boards_in_two_threads_take_turns_at_the_library(tmp_path):
    code = """
import threading
second = pll5712.Board()
def run(b, profile):
    for _ in range(40):
        b.write(pll5712.plan(profile=profile))
threads = [threading.Thread(target=run, args=(board, 1)), threading.Thread(target=run, args=(second, 2))]
for t in threads:
    t.start()
for t in threads:
    t.join(60)
attempt(lambda: [t.is_alive() for t in threads])
"""
    results, calls = on_fault_board("", code, tmp_path)
    assert results == [{"result": [False, False]}]
    assert len(writes(calls)) == 2 * 40 * 11


@needs_fault_usb
def test_a_thread_waiting_for_the_board_does_not_hold_the_gil(tmp_path):
    # The first request is held inside a slow library call while it owns the board; a second request
    # then waits for the board. Were it waiting with the GIL held, this thread could not count on.
    code = """
import threading, time
t1 = threading.Thread(target=board.power, args=(False,))
t1.start()
time.sleep(0.1)
t2 = threading.Thread(target=board.power, args=(True,))
t2.start()
time.sleep(0.05)
start, counted = time.monotonic(), 0
while time.monotonic() - start < 0.1:
    counted += 1
waiting = t2.is_alive()
t1.join(10)
t2.join(10)
attempt(lambda: [waiting, counted > 1000, t1.is_alive(), t2.is_alive()])
"""
    results, _ = on_fault_board("delay=600", code, tmp_path)
    assert results == [{"result": [True, True, False, False]}]


# Ctrl-C during a batch on a slowed library (every write takes 20 ms, so a profile of eleven words
# takes about a quarter of a second): the batch stops at the next profile boundary, the
# KeyboardInterrupt says how far it got, and the board takes the next request.
_INTERRUPTED = """
import os, signal, threading, time
fired = []
def interrupt():
    time.sleep(0.6)
    fired.append(time.monotonic())
    os.kill(os.getpid(), signal.SIGINT)
threading.Thread(target=interrupt).start()
try:
    %s
    attempt(lambda: "not interrupted")
except KeyboardInterrupt as e:
    late = time.monotonic() - fired[0]
    attempt(lambda: {"late": late, "done": e.done, "total": e.total, "note": e.__notes__[0]})
attempt(lambda: board.read(7, activate=7)[0x7])
"""


@needs_fault_usb
@pytest.mark.parametrize(
    "request_, total",
    [
        ("board.dump()", 32),
        ("board.apply({'format': 'pll5712-profiles', 'version': 1, "
         "'profiles': [{'profile': p, 'plan': {}} for p in range(32)]}, verify=False)", 32),
    ],
    ids=["dump", "apply"],
)
def test_ctrl_c_stops_a_batch_between_two_profiles(request_, total, tmp_path):
    results, calls = on_fault_board("delay=20", _INTERRUPTED % request_, tmp_path)
    stopped, after = results
    assert "result" in stopped, stopped
    got = stopped["result"]
    assert 0 < got["done"] < total and got["total"] == total
    assert got["late"] < 0.5, got
    assert "stopped between two profiles" in got["note"]
    assert after == {"result": 0x71C000}
    # The batch's connection was closed before the next request opened one: every Open has its Close.
    brackets = [c for c in calls if c in ("Open", "Close")]
    assert brackets == ["Open", "Close"] * (len(brackets) // 2)


@needs_fault_usb
def test_another_program_holding_the_board_is_board_busy(tmp_path):
    # The lock every program takes around a request on this board (the stand-in library's one board, by
    # its serial number), held here as another program would hold it.
    with open(tmp_path / "pll5712-board-SIM-5712-0001.lock", "w") as held:
        fcntl.flock(held, fcntl.LOCK_EX)
        results, calls = on_fault_board("", WRITE, tmp_path, XDG_RUNTIME_DIR=str(tmp_path))
    assert (results[0]["error"], results[0]["sent"], results[0]["total"]) == ("BoardBusy", 0, 11)
    assert "занята" in results[0]["message"] and writes(calls) == []
