"""The stub under mypy --strict: the README's Python examples pass, and what fails at run time is
rejected before it runs."""

import os
import re
import subprocess
import sys

import pytest

import pll5712

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
needs_mypy = pytest.mark.skipif(
    subprocess.run([sys.executable, "-c", "import mypy"], capture_output=True).returncode != 0,
    reason="mypy is not installed",
)


def readme_examples():
    text = open(os.path.join(ROOT, "README.md"), encoding="utf-8").read()
    section = text[text.index("\n## Python\n"):]
    section = section[: section.index("\n## ", 1)]
    return re.findall(r"```python\n(.*?)```", section, re.S)


def mypy(tmp_path, name, code):
    path = tmp_path / name
    path.write_text(code, encoding="utf-8")
    env = {**os.environ, "MYPYPATH": os.path.dirname(pll5712.__file__)}
    done = subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--no-incremental", "--cache-dir", str(tmp_path / "cache"),
         str(path)],
        capture_output=True, text=True, env=env, timeout=300,
    )
    return {int(m) for m in re.findall(rf"{name}:(\d+): error", done.stdout)}, done.stdout


# Each line fails at run time with TypeError (or InputRefused for a keyword it does not know); mypy must
# reject every one of them.
REJECTED = """\
import pll5712
board = pll5712.Board(simulate=True)
pll5712.plan(2450, "lfm")
pll5712.plan(fout=2450, colour="red")
pll5712.plan(repeat=1)
pll5712.plan(trig=0)
pll5712.plan(mode="sweep")
board.power(None)
board.external(1)
board.apply({}, True)
pll5712.Board(simulate=None)
pll5712.Plan()
board.read(3.0)
"""


@needs_mypy
def test_readme_examples_pass_mypy_strict(tmp_path):
    examples = readme_examples()
    assert examples
    errors, out = mypy(tmp_path, "readme_examples.py", "\n\n".join(examples))
    assert errors == set(), out


@needs_mypy
def test_what_fails_at_run_time_is_rejected(tmp_path):
    errors, out = mypy(tmp_path, "rejected.py", REJECTED + "board.trace = True\nword: int = board.read(3)[0xC]\n")
    assert errors == set(range(3, REJECTED.count("\n") + 1)), out
