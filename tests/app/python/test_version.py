"""pll5712.__version__ is the build's version, the one pll-ctl --version prints, in Python's form."""

import json
import re
import subprocess

import pll5712
from conftest import PLL_CTL, needs_pll_ctl


def test_version_is_pep440():
    assert re.fullmatch(r"\d+\.\d+(\.\d+)?(\+g[0-9a-f]{7,}(\.dirty)?)?", pll5712.__version__)


@needs_pll_ctl
def test_version_is_pll_ctls():
    out = subprocess.run([PLL_CTL, "--json", "--version"], capture_output=True, text=True, check=True).stdout
    ctl = json.loads(out)
    local = "+g" + ctl["commit"].replace("-", ".") if ctl["commit"] else ""
    assert pll5712.__version__ == ctl["version"] + local
