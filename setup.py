"""Builds the wheel of pll5712: CMake configures the project without the window and the benchmarks and
builds the one target pll5712; the module, its type stub and a stub package that mypy finds go into
the wheel. PLL_WHEEL_BUILD_DIR names the CMake build folder (default: build-wheel in the source tree),
so a second build reuses the first one's objects."""

import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))
BUILD_DIR = os.path.abspath(os.environ.get("PLL_WHEEL_BUILD_DIR") or os.path.join(ROOT, "build-wheel"))


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"project\(\s*\w+\s+VERSION\s+([0-9.]+)", f.read()).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        configure = [
            "cmake", "-S", ROOT, "-B", os.path.join(BUILD_DIR, "cmake"),
            "-DCMAKE_BUILD_TYPE=Release", "-DPLL_BUILD_APP=OFF", "-DPLL_BUILD_BENCH=OFF",
            # The module must be built for the interpreter that builds (and will import) the wheel.
            f"-DPython3_EXECUTABLE={sys.executable}",
        ]
        if shutil.which("ccache"):
            configure += ["-DCMAKE_CXX_COMPILER_LAUNCHER=ccache", "-DCMAKE_C_COMPILER_LAUNCHER=ccache"]
        subprocess.run(configure, check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 2)
        subprocess.run(["cmake", "--build", os.path.join(BUILD_DIR, "cmake"), "--target", "pll5712",
                        "-j", jobs], check=True)

        built = os.path.join(BUILD_DIR, "cmake", "python")
        module = next(f for f in os.listdir(built) if f.startswith("pll5712.") and f.endswith(".so"))
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(os.path.join(built, module), target)

        # The stub beside the module, for editors; and as a stub-only package (PEP 561), which is how
        # mypy finds the types of a single-module distribution. py.typed stays inside that package: at
        # the top of site-packages it would claim every module there.
        stub = os.path.join(ROOT, "src", "app", "python", "pll5712.pyi")
        lib = os.path.dirname(target)
        shutil.copyfile(stub, os.path.join(lib, "pll5712.pyi"))
        stubs = os.path.join(lib, "pll5712-stubs")
        os.makedirs(stubs, exist_ok=True)
        shutil.copyfile(stub, os.path.join(stubs, "__init__.pyi"))
        shutil.copyfile(os.path.join(ROOT, "src", "app", "python", "py.typed"), os.path.join(stubs, "py.typed"))


os.makedirs(BUILD_DIR, exist_ok=True)
setup(
    version=project_version(),
    ext_modules=[Extension("pll5712", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    # setuptools' own build folders go under the CMake one, not into the project's build/.
    options={"build": {"build_base": os.path.join(BUILD_DIR, "setuptools")},
             "egg_info": {"egg_base": BUILD_DIR}},
    zip_safe=False,
)
