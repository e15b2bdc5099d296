#!/usr/bin/env bash
# Installs, with apt, the Debian packages that building, running and testing need.
# Sourced by ./run and ./test; does nothing when everything is already there.
PLL_PACKAGES=(
  cmake g++ make pkg-config
  qt6-base-dev libgl-dev qt6-translations-l10n
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth x11-utils xdotool imagemagick fonts-dejavu-core fonts-dejavu-extra fonts-wine
  libcli11-dev nlohmann-json3-dev libasio-dev
  python3-dev pybind11-dev python3-pytest python3-setuptools python3-wheel python3-pip python3-venv mypy
  python3-pyvisa python3-pyvisa-py python3-pymeasure
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 locales
  dpkg-dev lintian desktop-file-utils help2man bash-completion man-db
)

pll_install_missing() {
  local missing=()
  local p
  for p in "${PLL_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}" >&2
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

pll_jobs() {
  nproc 2>/dev/null || echo 2
}
