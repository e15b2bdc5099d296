"""Control of the 5712ВЧ6Р PLL synthesizer's evaluation board from Python.

plan() computes what "Записать данные" sends for the window's inputs, without a board; Board sends
it, and every other request the window and pll-ctl make. The same inputs, defaults, list items,
refusals and packets as pll-ctl; every failure is an exception (see Error) carrying the window's
Russian message.
"""

import os
from types import TracebackType
from typing import Any, Callable, Final, Iterable, Literal, Mapping, Never, Protocol, TypedDict, Union

__version__: str
"""The build's version (PEP 440): "0.1", or "0.1+gabc1234" when built from a git clone."""

_Number = Union[int, float, str]
_Item = Union[str, int]
_YesNo = Union[bool, str]
_Profile = Union[int, str]
_Mode = Literal["fixed", "lfm", "direct"]

class _Writable(Protocol):
    def write(self, text: str, /) -> Any: ...

_Trace = Union[None, bool, Callable[[str], Any], _Writable]

class Error(Exception):
    """A request to the board did not end as asked.

    str() is the Russian message of the request; `messages` lists every message it gave, `sent` the
    packets that reached the board and `total` those the request consists of (of a whole profile file,
    for apply() and dump()). `profiles`, for apply(), says what became of each profile of the file, as
    pll-ctl --json lists them; None for any other request.
    """

    messages: list[str]
    sent: int
    total: int
    profiles: list[dict[str, Any]] | None
    def __init__(
        self,
        message: str = "",
        *,
        messages: Iterable[str] | None = None,
        sent: int = 0,
        total: int = 0,
        profiles: list[dict[str, Any]] | None = None,
    ) -> None: ...

class InputRefused(Error, ValueError):
    """An input has no defined result. Nothing was sent; the board was not touched."""

class BoardAbsent(Error, OSError):
    """No board answered (or the USB library could not be loaded): nothing was sent."""

class BoardVanished(BoardAbsent):
    """The board went away part-way: `sent` of `total` packets reached it, nothing more was sent."""

class BoardBusy(Error, OSError):
    """Another program is using the board and did not let it go in time: nothing was sent."""

class BoardError(Error, OSError):
    """Opening the device, or a write or read, failed. No further library call until reopen()."""

class BoardFailed(BoardError):
    """A request to a Board whose earlier transfer failed: nothing was sent; reopen() is needed."""

class BoardClosed(Error, ValueError):
    """A request to a Board after close(): nothing was sent; reopen() to use it again."""

class VerifyMismatch(Error):
    """Every profile was written, but registers read back differ.

    `differences` lists them as (profile, register address, expected word, actual word).
    """

    differences: list[tuple[int, int, int, int]]
    def __init__(
        self,
        message: str = "",
        *,
        differences: Iterable[tuple[int, int, int, int]] = (),
        messages: Iterable[str] | None = None,
        sent: int = 0,
        total: int = 0,
    ) -> None: ...

TRIG_EXTERNAL: Final = "Внешний запуск"
TRIG_MCU: Final = "Запуск от МК"
REPEAT: Final = "Повторять"
ONE_SHOT: Final = "Однократный"
UP: Final = "Вверх по частоте"
DOWN: Final = "Вниз по частоте"

class Sweep:
    """The sweep an LFM press programs, as the registers really give it."""

    @property
    def step_khz_requested(self) -> float: ...
    @property
    def step_khz(self) -> float:
        """The step the step word gives, kHz."""
    @property
    def deviation_mhz_requested(self) -> float: ...
    @property
    def deviation_mhz(self) -> float:
        """Steps x step, MHz."""
    @property
    def duration_us_requested(self) -> float: ...
    @property
    def duration_us(self) -> float:
        """Steps x dwell, microseconds."""
    @property
    def step_word(self) -> int: ...
    @property
    def steps(self) -> int: ...
    @property
    def dwell_cycles(self) -> int:
        """PFD cycles per step."""
    @property
    def dwell_us(self) -> float: ...
    @property
    def repeat(self) -> bool: ...
    @property
    def down(self) -> bool: ...

class Direct:
    """The pins a DIRECT press sets."""

    @property
    def ref_div_code(self) -> int:
        """The reference is divided by 2**ref_div_code."""
    @property
    def fpd_mhz(self) -> float: ...
    @property
    def divider(self) -> int:
        """NDirect, pins INT8..INT0."""

class Plan:
    """One press of "Записать данные", computed by plan() and sent by Board.write().

    Plans compare equal when they are the same press; they hash and pickle.
    """

    def __init__(self, __never: Never) -> None: ...
    def __eq__(self, other: object) -> bool: ...
    def __hash__(self) -> int: ...

    @property
    def mode(self) -> Literal["fixed", "lfm", "direct"]: ...
    @property
    def profile(self) -> int | None:
        """The profile the words go to; None in DIRECT mode, which writes no profile."""
    @property
    def trigger(self) -> int:
        """ExtTrigger of the write-profile word."""
    @property
    def fref_mhz(self) -> float: ...
    @property
    def fpd_requested_mhz(self) -> float: ...
    @property
    def R(self) -> int:
        """Reference divider."""
    @property
    def fpd_mhz(self) -> float:
        """The actual PFD frequency, Fref / R."""
    @property
    def N(self) -> int:
        """Integer divider."""
    @property
    def frac(self) -> int:
        """Fractional word, 0..65535."""
    @property
    def prescaler_code(self) -> int:
        """Prescaler band, 0..2."""
    @property
    def low_band(self) -> bool:
        """The LowBand bit of R08, set exactly when prescaler_code is 0."""
    @property
    def fout_requested_mhz(self) -> float: ...
    @property
    def fout_actual_mhz(self) -> float:
        """The output frequency the chip really makes."""
    @property
    def fout_error_hz(self) -> float:
        """Actual minus requested, Hz."""
    @property
    def sweep(self) -> Sweep | None:
        """Sweep in LFM mode, else None."""
    @property
    def direct(self) -> Direct | None:
        """Direct in DIRECT mode, else None."""
    @property
    def words(self) -> list[int]:
        """The 24-bit register words in the order they are sent (none in DIRECT mode)."""
    @property
    def packets(self) -> list[bytes]:
        """Each packet's leading bytes (the rest keep what the board link's buffer holds)."""
    @property
    def texts(self) -> dict[str, str]:
        """What the window's boxes would show after the press."""
    @property
    def inputs(self) -> dict[str, str]:
        """The request's inputs by key, as texts, list items resolved."""
    def to_dict(self) -> dict[str, Any]:
        """The plan as pll-ctl --json prints it: the same keys and values."""

def plan(
    fout: _Number | None = None,
    *,
    mode: _Mode | None = None,
    fref: _Number | None = None,
    fpd: _Number | None = None,
    dsm: _Item | None = None,
    icp: _Item | None = None,
    pdp: _Item | None = None,
    out: _Item | None = None,
    trig: _YesNo | None = None,
    profile: _Profile | None = None,
    dev: _Number | None = None,
    step: _Number | None = None,
    time: _Number | None = None,
    repeat: _YesNo | None = None,
    dir: _Item | None = None,
) -> Plan:
    """Computes one press of "Записать данные"; sends nothing.

    fout is the output frequency in MHz; every other input is keyword-only. Left out (or None), an
    input keeps the window's initial text: fout 3600 MHz, fref 50 MHz, fpd 25 MHz, mode "fixed",
    profile 0, dev 10 MHz, step 500 kHz, time 50 µs, the lists' initial items. A number is an int or
    a float above zero, or a plain decimal text ("2 450,7"); anything else, zero or an empty text
    included, raises InputRefused naming the keyword. A list takes an item's text or its position;
    trig and repeat take True or False instead of a position. profile is 0..31, int or text.
    """

def list_items(key: str | None = None) -> list[str]:
    """The items of a list input ("dsm", "icp", ...) in the window's order; without a key, the keys."""

class _ApplyResult(TypedDict):
    profiles: list[int]
    packets: int
    verified: bool

class BoardInfo:
    """One attached board, as boards() lists it."""

    @property
    def index(self) -> int:
        """The USB library's device number."""
    @property
    def serial(self) -> str:
        """The serial number; "" when the library did not answer it."""
    @property
    def description(self) -> str:
        """The library's description of the device; "" likewise."""

def boards() -> list[BoardInfo]:
    """The boards attached now (index, serial, description); opens nothing and sends nothing.

    [] when no board is attached; BoardAbsent when the USB library cannot be loaded.
    """

class Board:
    """The board: the one of serial number `serial` among those boards() lists, or without one the
    board PLL_BOARD names, or device 0 of the USBXpress library; or with simulate=True a simulated board.

    A serial number no board answers raises BoardAbsent naming the boards attached; one that two boards
    answer raises InputRefused; a request never reaches another board than the one named.

    Every request opens the device, sends its packets and closes it, as the window does; apply()
    and dump() keep one connection for the whole batch and stop between two profiles on Ctrl-C. A
    request runs whole under the board's own lock: threads may share a board, and the packets of two
    requests never interleave. A real board's request runs with the GIL released; the simulated
    board's, which takes microseconds, keeps it. Boards in one process take turns at the USB library,
    a request at a time. After BoardError the board makes no further library call until reopen() (requests
    raise BoardFailed). Usable as a context manager, which closes it at the end.
    """

    def __init__(self, serial: str | None = None, simulate: bool = False, trace: _Trace = None) -> None: ...
    def write(self, plan: Plan, profile: _Profile | None = None) -> None:
        """"Записать данные": sends the plan's packets, into `profile` if given, else the plan's own."""
    def activate(self, profile: _Profile) -> None:
        """"Включить профиль": makes profile 0..31 (or "05") the one the chip runs."""
    def power(self, on: bool) -> None:
        """Switches the PLL chip's power on (True) or off (False)."""
    def external(self, on: bool) -> None:
        """"Внеш.": True hands the chip to external DIRECT control; False sends nothing."""
    def read(
        self, profile: _Profile, *, trig: _YesNo | None = None, activate: _Profile | None = None
    ) -> dict[int, int]:
        """"Считать профиль": the twelve register words of a profile by address (0x0..0xA, 0xC).

        Reading makes the profile the running one; activate= names the profile to leave running.
        """
    def write_regs(
        self, profile: _Profile, registers: Mapping[int, int | str] | Mapping[str, int | str] | Mapping[int | str, int | str],
        *, trig: _YesNo | None = None
    ) -> None:
        """"Записать профиль": the write-profile word, then raw words in the window's map order."""
    def apply(
        self,
        source: str | os.PathLike[str] | Mapping[str, Any],
        *,
        verify: bool = True,
        activate: _Profile | None = None,
    ) -> _ApplyResult:
        """Writes every profile of a profile file (a path or its contents as a mapping) over one connection.

        With verify, reads each back and raises VerifyMismatch listing the registers that differ.
        A bad file raises InputRefused and sends nothing. Ctrl-C stops it between two profiles.
        Reading makes each profile the running one in turn; activate= names the one to leave running.
        """
    def dump(
        self, profiles: Iterable[int] | str = ..., *, trig: _YesNo | None = None, activate: _Profile | None = None
    ) -> dict[str, Any]:
        """Reads profiles (default all 32) into the structure a profile file holds.

        Ctrl-C stops it between two profiles. Reading makes each profile the running one in turn;
        activate= names the one to leave running.
        """
    def reopen(self) -> None:
        """A fresh link to the board: after BoardError, or after close()."""
    def close(self) -> None:
        """Releases the device; requests then raise BoardClosed until reopen()."""
    @property
    def closed(self) -> bool: ...
    @property
    def simulated(self) -> bool: ...
    @property
    def serial(self) -> str | None:
        """Which board this is: the serial number chosen, the simulated board's, or device 0's as the
        library answers it now (None while no board is attached); opens nothing, sends nothing."""
    @property
    def attached(self) -> bool:
        """True when the USB library finds a board; opens nothing, sends nothing."""
    @property
    def trace(self) -> _Trace:
        """Where the board's TX/RX lines go (the simulated board's with their decoding); None when nowhere."""
    @trace.setter
    def trace(self, value: _Trace) -> None: ...
    def __enter__(self) -> "Board": ...
    def __exit__(
        self, exc_type: type[BaseException] | None, exc: BaseException | None, tb: TracebackType | None
    ) -> None: ...
