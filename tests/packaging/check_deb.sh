#!/usr/bin/env bash
# Builds the Debian package with CPack and checks its name, fields, dependencies and
# contents. It does not install it.
#   check_deb.sh BUILD_DIR VERSION EXPECTED_FILES
set -euo pipefail
build="$1"
version="$2"
expected="$3"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
need() { command -v "$1" >/dev/null || { echo "FAIL: $1 is missing (Debian package $2)"; exit 1; }; }
need cpack cmake
need dpkg-deb dpkg
need dpkg-shlibdeps dpkg-dev
need readelf binutils
need lintian lintian

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp" >"$tmp/cpack.log" 2>&1 \
  || { cat "$tmp/cpack.log"; exit 1; }

arch="$(dpkg --print-architecture)"
deb="$tmp/vantrel_${version}_${arch}.deb"
[ -f "$deb" ] || { ls "$tmp"; echo "FAIL: no $deb"; exit 1; }
echo "== $(basename "$deb")"
dpkg-deb -I "$deb"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vantrel ] || fail "Package is $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version is $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is $(field Architecture)"
[ "$(field Section)" = net ] || fail "Section is $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"

echo "== dependencies"
# One package name a line: alternatives split, version constraints dropped.
field Depends | tr ',|' '\n\n' | sed -e 's/(.*)//' -e 's/[[:space:]]//g' | sed '/^$/d' | sort -u >"$tmp/depends"
# Names as each release spells them: Debian 13 renamed libraries for 64-bit time (t64) and
# ships SQLCipher 4 as libsqlcipher1 where Debian 12 has libsqlcipher0.
for p in 'libqt6core6(t64)?' 'libqt6gui6(t64)?' 'libqt6widgets6(t64)?' 'libqt6charts6(t64)?' \
         'libsqlcipher[01]' libpq5 'libcurl4(t64)?' iputils-ping iproute2 fonts-dejavu-core; do
  grep -qxE "$p" "$tmp/depends" || fail "Depends lacks $p"
done
# The release's own names, never the other's: a package built on Debian 13 names t64
# libraries where they exist, one built on Debian 12 never does.
. /etc/os-release
case "${VERSION_ID:-}" in
  12) if grep -E 't64$' "$tmp/depends"; then fail "Depends names Debian 13 packages"; fi ;;
  13) grep -qx libqt6core6t64 "$tmp/depends" || fail "Depends lacks Debian 13's libqt6core6t64"
      grep -qx libcurl4t64 "$tmp/depends" || fail "Depends lacks Debian 13's libcurl4t64" ;;
esac
# Nothing that only building needs.
if grep -E -- '-dev$' "$tmp/depends"; then fail "Depends names a development package"; fi

echo "== contents"
dpkg-deb -c "$deb" >"$tmp/contents"
cat "$tmp/contents"
awk '$1 ~ /^[-l]/ { sub(/^\.\/usr\//, "", $6); print $6 }' "$tmp/contents" | LC_ALL=C sort >"$tmp/files"
diff -u "$expected" "$tmp/files" || fail "the packaged files differ from $expected"
if awk '$2 != "root/root"' "$tmp/contents" | grep .; then fail "entries not owned by root"; fi
awk '$1 ~ /^d/ && $1 != "drwxr-xr-x"' "$tmp/contents" | grep . && fail "folders not 755"
awk '$1 ~ /^-/ && $6 !~ /^\.\/usr\/bin\// && $1 != "-rw-r--r--"' "$tmp/contents" | grep . && fail "files not 644"
dpkg-deb -x "$deb" "$tmp/x"
for program in Vantrel vantrel-cli; do
  grep -qE "^-rwxr-xr-x .* \./usr/bin/$program\$" "$tmp/contents" || fail "usr/bin/$program is not 755"
  if readelf -S "$tmp/x/usr/bin/$program" | grep -q '\.debug_info'; then fail "usr/bin/$program is not stripped"; fi
  # libpq5 and libcurl are in Depends by hand because the program opens them only when it
  # connects to a support server or runs a test under load.
  if readelf -d "$tmp/x/usr/bin/$program" | grep -q 'NEEDED.*libpq'; then fail "usr/bin/$program links libpq"; fi
  if readelf -d "$tmp/x/usr/bin/$program" | grep -q 'NEEDED.*libcurl'; then fail "usr/bin/$program links libcurl"; fi
done

# The changelog's newest entry is this version's; the copyright file is machine-readable.
zcat "$tmp/x/usr/share/doc/vantrel/changelog.gz" | head -1 | grep -qF "vantrel ($version) " \
  || fail "the changelog's newest entry is not $version"
head -1 "$tmp/x/usr/share/doc/vantrel/copyright" \
  | grep -qxF 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  || fail "the copyright file is not in the machine-readable format"

echo "== lintian"
# Errors fail; warnings and the rest are shown.
lintian --fail-on error --info "$deb" || fail "lintian reports an error"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
