#!/usr/bin/env bash
# Builds the Debian package in a configured build folder and checks it: the
# files stand where they belong, the unpacked programs run, the desktop entry
# and the AppStream data validate, and lintian finds no error.
#
#   packaging/check_package.sh [--built] [BUILD_DIR]    (default: build)
#
# --built: the programs are built already (the check_package target of the
# build says so), only CPack runs.
#
# Needs dpkg-dev (dpkg-shlibdeps), desktop-file-utils, appstream and lintian.
set -euo pipefail

root_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
built=false
if [ "${1:-}" = --built ]; then
  built=true
  shift
fi
build_dir="$(cd "${1:-$root_dir/build}" && pwd)"

fail() {
  echo "check_package: $*" >&2
  exit 1
}

for tool in dpkg-deb dpkg-shlibdeps desktop-file-validate appstreamcli lintian; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh installs it)"
done

echo "check_package: building the package in $build_dir"
rm -f "$build_dir"/tessaro_*.deb
if ! "$built"; then
  cmake --build "$build_dir" >/dev/null
fi
(cd "$build_dir" && cpack --config CPackConfig.cmake >/dev/null)
packages=("$build_dir"/tessaro_*.deb)
[ -f "${packages[0]}" ] || fail "no tessaro_*.deb in $build_dir"
[ "${#packages[@]}" -eq 1 ] || fail "more than one package: ${packages[*]}"
package="${packages[0]}"
echo "check_package: $package"

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build_dir/CMakeCache.txt")"
[ -n "$version" ] || fail "cannot tell the project version"

# The control fields: version from the project, libraries found by
# dpkg-shlibdeps, the project as maintainer.
[ "$(dpkg-deb -f "$package" Package)" = tessaro ] || fail "package name"
[ "$(dpkg-deb -f "$package" Version)" = "$version" ] || fail "version is not $version"
depends="$(dpkg-deb -f "$package" Depends)"
for library in libc6 libstdc++6 libqt6widgets6 qt6-qpa-plugins proj-data; do
  grep -q "\b$library\b" <<<"$depends" || fail "Depends lacks $library: $depends"
done
# GDAL (libgdal32 on Debian 12) reads and writes workbooks, KML, DXF and GIS
# layers.
grep -qE '\blibgdal[0-9]+\b' <<<"$depends" || fail "Depends lacks GDAL's library: $depends"
# libxlsxwriter writes workbooks.
grep -qE '\blibxlsxwriter[0-9]*\b' <<<"$depends" || fail "Depends lacks libxlsxwriter: $depends"
dpkg-deb -f "$package" Maintainer | grep -q '^Tessaro project' || fail "maintainer"

# Every file where it belongs, and nothing outside /usr.
listing="$(dpkg-deb -c "$package" | awk '{print $NF}')"
expected=(
  ./usr/bin/tessaro
  ./usr/bin/tessaro-cli
  ./usr/lib/tessaro/libtessaro_gdal.so
  ./usr/share/applications/tessaro.desktop
  ./usr/share/icons/hicolor/scalable/apps/tessaro.svg
  ./usr/share/man/man1/tessaro-cli.1.gz
  ./usr/share/man/man1/tessaro.1.gz
  ./usr/share/doc/tessaro/copyright
  ./usr/share/doc/tessaro/changelog.gz
)
for size in 16 24 32 48 64 128 256; do
  expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/tessaro.png")
done
for file in "${expected[@]}"; do
  grep -qxF "$file" <<<"$listing" || fail "$file is not in the package"
done
grep -qx '\./usr/share/metainfo/[^/]*\.metainfo\.xml' <<<"$listing" || fail "no AppStream data"
if grep -v '^\./usr/' <<<"$listing" | grep -qvx '\./'; then
  fail "files outside /usr: $(grep -v '^\./usr/' <<<"$listing" | grep -vx '\./')"
fi

# Unpacked into a temporary root, the programs find their libraries and
# tessaro-cli converts.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
dpkg -x "$package" "$work/root"
cli="$work/root/usr/bin/tessaro-cli"
for program in "$cli" "$work/root/usr/bin/tessaro"; do
  if ldd "$program" | grep -q 'not found'; then
    fail "$program lacks libraries: $(ldd "$program" | grep 'not found')"
  fi
done
"$cli" --version | grep -qF "$version" || fail "tessaro-cli --version does not show $version"
[ "$("$cli" point --from 54 --to CJ 2570000 430000)" = "40155.7325 43391.9779" ] ||
  fail "tessaro-cli point gives a wrong result"
printf '1,2570000,430000\r\n2,2571000.5,431000.25\r\n' >"$work/points.csv"
"$cli" convert --from 54 --to CJ "$work/points.csv" "$work/result.csv"
second="$("$cli" point --from 54 --to CJ 2571000.5 431000.25 | tr ' ' ',')"
printf '1,40155.7325,43391.9779\r\n2,%s\r\n' "$second" | cmp -s - "$work/result.csv" ||
  fail "tessaro-cli convert wrote: $(cat -A "$work/result.csv")"

# The GDAL module is found where the package puts it: a KML is written.
printf 'P1,30.5,114.3,12.5\n' >"$work/gnss.csv"
"$cli" convert --from cgcs2000:blh --to cgcs2000:blh "$work/gnss.csv" "$work/gnss.kml" 2>/dev/null &&
  grep -q '<name>P1</name>' "$work/gnss.kml" || fail "tessaro-cli cannot write KML from the package"

# The manual page is the program's own help.
zcat "$work/root/usr/share/man/man1/tessaro-cli.1.gz" | grep -q 'params' ||
  fail "the manual page of tessaro-cli lacks the help text"

# The desktop entry and the AppStream data as installed.
desktop-file-validate "$work/root/usr/share/applications/tessaro.desktop"
appstreamcli validate --no-net "$work"/root/usr/share/metainfo/*.metainfo.xml
appstreamcli validate-tree --no-net "$work/root"

# lintian: its whole report, and no error in it. A maintainer without an
# address (the default: the project publishes none) is Debian's
# malformed-contact error and a changelog trailer lintian cannot read; those
# two tags alone are let pass then, and a maintainer set with an address must
# pass without them.
echo "check_package: lintian"
suppress=()
if ! dpkg-deb -f "$package" Maintainer | grep -q '<.*@.*>'; then
  echo "check_package: the maintainer has no address; malformed-contact and the changelog trailer are let pass"
  suppress=(--suppress-tags malformed-contact,syntax-error-in-debian-changelog)
fi
lintian --display-info --fail-on error "${suppress[@]}" "$package"
echo "check_package: the package is sound"
