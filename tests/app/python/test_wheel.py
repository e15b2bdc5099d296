"""pip builds a wheel of the module from the source tree, offline and without build isolation, and
the wheel installs into a fresh virtual environment and imports there, with its stub where mypy finds
it. Slow (the first build compiles the module's libraries): ctest runs it as python.wheel."""

import json
import os
import subprocess
import sys
import zipfile

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))

pytestmark = pytest.mark.slow


def run(*args, **kwargs):
    done = subprocess.run(args, capture_output=True, text=True, **kwargs)
    assert done.returncode == 0, done.stdout + done.stderr
    return done.stdout


def test_wheel_installs_into_a_fresh_venv_and_imports(tmp_path):
    # Nothing of the build folder may leak in: the venv must import what it installed.
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env.setdefault("PLL_WHEEL_BUILD_DIR", str(tmp_path / "build"))
    env.setdefault("CMAKE_BUILD_PARALLEL_LEVEL", "2")
    dist = tmp_path / "dist"
    run(sys.executable, "-m", "pip", "wheel", "--no-build-isolation", "--no-deps", "--no-index", "-w", str(dist),
        ROOT, env=env, timeout=1500)
    (wheel,) = dist.glob("pll5712-*.whl")
    names = zipfile.ZipFile(wheel).namelist()
    assert any(n.startswith("pll5712.") and n.endswith(".so") and "/" not in n for n in names), names
    assert {"pll5712.pyi", "pll5712-stubs/__init__.pyi", "pll5712-stubs/py.typed"} <= set(names)

    venv = tmp_path / "venv"
    run(sys.executable, "-m", "venv", "--system-site-packages", str(venv), env=env, timeout=300)
    python = str(venv / "bin" / "python")
    run(python, "-m", "pip", "install", "--no-index", "--no-deps", str(wheel), env=env, timeout=300)
    out = run(python, "-c", "import json, pll5712; print(json.dumps([pll5712.__file__, pll5712.plan(2450.7).N]))",
              env=env, cwd=tmp_path, timeout=60)
    where, n = json.loads(out)
    assert where.startswith(str(venv)) and n == 98

    # mypy (where it is installed) finds the types through the stub package alone.
    if subprocess.run([python, "-c", "import mypy"], capture_output=True).returncode == 0:
        script = tmp_path / "uses_board.py"
        script.write_text("import pll5712\npll5712.Board(simulate=True).power(None)\n", encoding="utf-8")
        checked = subprocess.run([python, "-m", "mypy", "--strict", "--no-incremental", str(script)],
                                 capture_output=True, text=True, env=env, cwd=tmp_path, timeout=300)
        assert "uses_board.py:2: error" in checked.stdout and "Cannot find" not in checked.stdout, checked.stdout
