#!/usr/bin/env bash
# Shared set-up of run.sh and test.sh: installs the Debian packages the build
# and the tests need (through sudo when not root), makes a locale with a
# decimal comma for the locale test, then configures and builds in build/.
# Sourced, not run: the caller has already done `set -euo pipefail`.

TESSARO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Build and test needs, by Debian package.
TESSARO_PACKAGES=(
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  # tessaro-cli's command-line parser (header-only).
  libcli11-dev
  locales
  # The format check of the tests (.clang-format).
  clang-format
  # Geodesy: GeographicLib, and PROJ's cct and projinfo as the tests' reference.
  # proj-data: the EGM96 geoid grid (egm96_15.gtx) that geoid=egm96 reads.
  libgeographiclib-dev proj-bin proj-data
  # Workbooks, KML, DXF and GIS layers (GDAL/OGR), and GNU parallel for the
  # check that a file converted in pieces on many machines is the same.
  libgdal-dev parallel
  # Workbooks and DXF drawings written by writers of our own: libxlsxwriter,
  # and the clients the tests open them with (ezdxf, openpyxl).
  libxlsxwriter-dev python3-ezdxf python3-openpyxl
  # The window: Qt 6 Widgets, and fonts that stand in for the window's
  # "宋体" (AR PL UMing), "隶书" (AR PL UKai) and "Times New Roman"
  # (Liberation Serif), with WenQuanYi for any glyph they lack.
  qt6-base-dev
  # The residual picture saved as SVG (QSvgGenerator).
  qt6-svg-dev
  # Qt's own Chinese texts (file dialogs, box buttons, context menus).
  qt6-translations-l10n
  fonts-arphic-uming fonts-arphic-ukai fonts-wqy-microhei fonts-liberation
  # The end-to-end test of the window on a virtual display.
  xvfb xauth xdotool xclip
  # Installing and the Debian package: the manual page from the help text,
  # the icon's PNG sizes, the package's library dependencies, and its checks.
  help2man librsvg2-bin file dpkg-dev
  desktop-file-utils appstream lintian
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    echo "setup: '$*' needs root, and sudo is not installed" >&2
    return 1
  fi
}

missing_packages() {
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      printf '%s\n' "$package"
    fi
  done
}

install_packages() {
  local missing
  mapfile -t missing < <(missing_packages "$@")
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
      "${missing[@]}"
  fi
}

ensure_comma_locale() {
  if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    echo "setup: generating the de_DE.UTF-8 locale"
    as_root localedef -i de_DE -f UTF-8 de_DE.UTF-8
  fi
}

build_project() {
  cd "$TESSARO_ROOT"
  cmake --preset dev >/dev/null
  cmake --build --preset dev
}

tessaro_setup() {
  install_packages "${TESSARO_PACKAGES[@]}"
  ensure_comma_locale
  build_project
}
