#!/usr/bin/env bash
# The packaging leg of ./test, also runnable by itself:
#   tools/test-package.sh [linux-build-dir [windows-build-dir]]      (default: build build-mingw)
# 1. Makes the Debian package from the Linux build and has lintian check it: an error fails the leg.
# 2. Unpacks it into a scratch root (dpkg-deb -x; nothing is installed into the system) and runs what
#    it holds from there: pll-ctl --version and a plan, the Python module with PYTHONPATH at the
#    unpacked dist-packages, the desktop entry, the man pages, the bash completion.
# 3. Makes the Windows zip from the cross build (build-mingw, which the Windows leg has just built)
#    and checks what it holds.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh
pll_install_missing
jobs=$(pll_jobs)
build=${1:-build}
windows=${2:-build-mingw}
export LC_ALL=C.UTF-8

echo "-- the Debian package"
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# cpack installs what is built and builds nothing: these are the targets the package holds.
targets=(pll-ctl pll_completion pll_man_pages)
grep -q '^PLL_BUILD_APP:BOOL=ON' "$build/CMakeCache.txt" && targets+=(pll-panel)
cmake --build "$build" -j "$jobs" --target "${targets[@]}" >/dev/null
build_targets=$(cmake --build "$build" --target help)
if grep -q -w pll5712 <<<"$build_targets"; then
  cmake --build "$build" -j "$jobs" --target pll5712 >/dev/null
fi
rm -f "$build"/pll-panel_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/pll-panel_*_"$(dpkg --print-architecture)".deb)
echo "made $deb"
# lintian refuses to run as root without this note in its output; its tags go to stdout.
lintian_out=$(lintian --fail-on none "$deb" 2>/dev/null)
[ -n "$lintian_out" ] && echo "$lintian_out"
if grep -q '^E: ' <<<"$lintian_out"; then
  echo "lintian reports errors on $deb" >&2
  exit 1
fi
echo "lintian: no error ($(grep -c '^W: ' <<<"$lintian_out" || true) warnings)"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
fail() {
  echo "package: $*" >&2
  exit 1
}
usr=$root/usr
version=$("$usr/bin/pll-ctl" --version)
[[ $version == "pll-ctl $(dpkg-deb -f "$deb" Version)"* ]] || fail "pll-ctl --version says «$version»"
echo "unpacked: $version"
plan=$("$usr/bin/pll-ctl" --simulate plan --fout 2450,7)
grep -q 'FRAC' <<<"$plan" || fail "the unpacked pll-ctl's plan has no FRAC: $plan"
echo "unpacked: pll-ctl --simulate plan --fout 2450,7"
if [ -x "$usr/bin/pll-panel" ]; then
  "$usr/bin/pll-panel" --version | grep -q '^pll-panel ' || fail "pll-panel --version"
fi
if compgen -G "$usr/lib/python3/dist-packages/pll5712*.so" >/dev/null; then
  PYTHONPATH=$usr/lib/python3/dist-packages /usr/bin/python3 -c '
import sys, pll5712
assert pll5712.__file__.startswith(sys.argv[1]), pll5712.__file__
p = pll5712.plan(fout="2450,7")
assert p.words and p.packets, p
print("unpacked: import pll5712", pll5712.__version__, "and a plan, N =", p.N)
' "$usr/lib/python3/dist-packages"
  [ -f "$usr/lib/python3/dist-packages/pll5712.pyi" ] || fail "no type stub beside the module"
fi
[ -f "$usr/share/applications/pll-panel.desktop" ] && {
  desktop-file-validate "$usr/share/applications/pll-panel.desktop" || fail "the desktop entry does not validate"
  # A PNG's width and height are the big-endian words at bytes 16 and 20.
  /usr/bin/python3 - "$usr/share/icons/hicolor" <<'PY' || fail "an icon is missing or not the size of its folder"
import struct, sys
for size in (16, 24, 32, 48, 64, 128, 256):
    with open(f"{sys.argv[1]}/{size}x{size}/apps/pll-panel.png", "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n" and struct.unpack(">II", head[16:24]) == (size, size), size
PY
  echo "unpacked: the desktop entry validates, the icons have their sizes"
}
tests/packaging/man_pages_test.sh "$usr"/share/man/man1/*.1.gz
tests/packaging/completion_test.sh "$usr/share/bash-completion/completions/pll-ctl" "$usr/bin/pll-ctl"
[ -f "$usr/lib/udev/rules.d/70-pll-panel.rules" ] || fail "no udev rule"
# The SCPI service is installed, not enabled: nothing links it into a target, and it runs the installed pll-ctl.
grep -q "^ExecStart=/usr/bin/pll-ctl serve " "$usr/lib/systemd/user/pll-scpi.service" || fail "no pll-scpi user unit"
grep -q 'ATTR{idVendor}=="10c4", ATTR{idProduct}=="ea61", TAG+="uaccess"' "$usr/lib/udev/rules.d/70-pll-panel.rules" ||
  fail "the udev rule does not give the board 10C4:EA61 to the user at the seat"
[ -f "$usr/share/doc/pll-panel/copyright" ] || fail "no copyright file"

echo "-- the Windows zip"
if [ ! -f "$windows/CMakeCache.txt" ]; then
  echo "no cross build in $windows (tools/test-windows.sh makes it): no zip" >&2
  exit 1
fi
rm -f "$windows"/pll-panel-*-win64.zip
(cd "$windows" && cpack -G ZIP >/dev/null)
zip=$(ls "$windows"/pll-panel-*-win64.zip)
echo "made $zip"
# Where the cross build has the window, the zip must have it too.
windows_targets=$(cmake --build "$windows" --target help)
panel_built=$(grep -c -w 'pll-panel' <<<"$windows_targets" || true)
/usr/bin/python3 - "$zip" "$panel_built" <<'PY'
import sys, zipfile
zip_path, panel_built = sys.argv[1], sys.argv[2] != "0"
with zipfile.ZipFile(zip_path) as z:
    names = z.namelist()
    top = names[0].split("/")[0]
    def fail(why):
        sys.exit(f"{zip_path}: {why}; it holds {names}")
    want = {f"{top}/{n}" for n in ("pll-ctl.exe", "README-Windows.txt", "LICENSE.txt")}
    if not want <= set(names):
        fail(f"missing {sorted(want - set(names))}")
    if any(n.lower().endswith("siusbxp.dll") for n in names):
        fail("it holds the vendor's SiUSBXp.dll")
    readme = z.read(f"{top}/README-Windows.txt")
    if b"SiUSBXp.dll" not in readme:
        fail("README-Windows.txt does not say where SiUSBXp.dll goes")
    if readme.count(b"\n") != readme.count(b"\r\n"):
        fail("README-Windows.txt has lines without CR LF")
    if not z.read(f"{top}/pll-ctl.exe").startswith(b"MZ"):
        fail("pll-ctl.exe is no Windows program")
    if panel_built and f"{top}/pll-panel.exe" not in names:
        fail("the cross build has pll-panel.exe, the zip does not")
    panel = "pll-panel.exe" if f"{top}/pll-panel.exe" in names else "no pll-panel.exe (not in this cross build)"
    print(f"zip: {top}/ with pll-ctl.exe, {panel}, README-Windows.txt (CR LF), LICENSE.txt")
PY
