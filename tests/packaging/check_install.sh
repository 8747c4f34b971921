#!/usr/bin/env bash
# Installs the project into a temporary prefix and checks what lands there.
#   check_install.sh files   BUILD_DIR APP_ID EXPECTED_FILES
#     the file list, the desktop entry, the AppStream metainfo, the MIME package, the icons
#   check_install.sh program BUILD_DIR APP_ID SUPPORT_DIR
#     the installed program finds its libraries, starts, and ignores an option aloud
# Nothing here reaches the network: the program gets the fake ip and ping of SUPPORT_DIR
# and no configuration, and nobody presses Start.
set -euo pipefail
mode="$1"
build="$2"
app_id="$3"
mime="application/x-vantrel-testdata"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# Running, and not just a child that ended and was not yet reaped.
alive() { [ -r "/proc/$1/stat" ] && [ "$(cut -d' ' -f3 "/proc/$1/stat")" != Z ]; }
need() { command -v "$1" >/dev/null || { echo "FAIL: $1 is missing (Debian package $2)"; exit 1; }; }

tmp="$(mktemp -d)"
pid=""
cleanup() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
root="$tmp/root"
prefix="$root/usr"
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" || { cat "$tmp/install.log"; exit 1; }

check_files() {
  local expected="$1"
  need desktop-file-validate desktop-file-utils
  need appstreamcli appstream
  need update-mime-database shared-mime-info

  echo "== installed files"
  if ! diff -u "$expected" <(cd "$prefix" && find . \( -type f -o -type l \) -printf '%P\n' | LC_ALL=C sort); then
    fail "the installed files differ from $expected"
  fi

  echo "== desktop entry"
  local desktop="$prefix/share/applications/$app_id.desktop"
  local out
  if ! out="$(desktop-file-validate "$desktop" 2>&1)" || [ -n "$out" ]; then
    fail "desktop-file-validate: $out"
  fi
  grep -qx 'Exec=Vantrel %f' "$desktop" || fail "Exec does not pass the file with %f"
  grep -qx "Icon=$app_id" "$desktop" || fail "Icon is not $app_id"
  grep -qx "MimeType=$mime;" "$desktop" || fail "MimeType is not $mime"
  grep -qE '^Categories=(.*;)?Network;' "$desktop" || fail "Categories lack Network"
  for key in Name Comment; do
    grep -qE "^$key=.+" "$desktop" || fail "no $key"
  done

  echo "== AppStream metainfo"
  local metainfo="$prefix/share/metainfo/$app_id.metainfo.xml"
  appstreamcli validate --no-net --strict "$metainfo" || fail "appstreamcli validate"
  # The metainfo together with the desktop entry and icons it refers to.
  appstreamcli validate-tree --no-net --strict "$root" || fail "appstreamcli validate-tree"
  grep -q '<screenshot type="default">' "$metainfo" || fail "no default screenshot"
  grep -q "<mediatype>$mime</mediatype>" "$metainfo" || fail "the metainfo does not provide $mime"

  echo "== MIME type"
  local mimedir="$prefix/share/mime"
  XDG_DATA_DIRS="$prefix/share" update-mime-database "$mimedir" || fail "update-mime-database"
  grep -qx "50:$mime:\*.vnq" "$mimedir/globs2" || fail "no glob *.vnq for $mime in globs2"
  grep -qx "$mime" "$mimedir/types" || fail "$mime not in types"
  if grep -aq "$mime" "$mimedir/magic"; then fail "$mime has a magic rule"; fi

  echo "== icons"
  local png size width height
  for png in "$prefix"/share/icons/hicolor/*x*/apps/"$app_id".png; do
    size="$(basename "$(dirname "$(dirname "$png")")")"
    [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "$png is not a PNG"
    width="$(od -An -tu4 --endian=big -j16 -N4 "$png" | tr -d ' ')"
    height="$(od -An -tu4 --endian=big -j20 -N4 "$png" | tr -d ' ')"
    [ "${width}x${height}" = "$size" ] || fail "$png is ${width}x${height}, not $size"
  done
  cmp -s "$prefix/share/icons/hicolor/scalable/apps/$app_id.svg" "$(dirname "$0")/../../resources/logo.svg" \
    || fail "the scalable icon is not resources/logo.svg"
}

check_program() {
  local support="$1"
  local exe="$prefix/bin/Vantrel"
  echo "== libraries"
  if ldd "$exe" | grep 'not found'; then fail "libraries not found"; fi

  echo "== start"
  mkdir -p "$tmp/ip" "$tmp/ping" "$tmp/config" "$tmp/bin" "$tmp/runtime"
  chmod 700 "$tmp/runtime"
  echo "default via 192.0.2.1 dev eth0" >"$tmp/ip/route.txt"
  # The gateway lookup runs once the window is shown: a marker tells that the program is up.
  printf '#!/bin/sh\ntouch "$FAKEIP_DIR/asked"\nexec "%s/ip" "$@"\n' "$support" >"$tmp/bin/ip"
  chmod +x "$tmp/bin/ip"
  env PATH="$tmp/bin:$support:$PATH" FAKEIP_DIR="$tmp/ip" FAKEPING_DIR="$tmp/ping" \
    XDG_CONFIG_HOME="$tmp/config" XDG_CONFIG_DIRS="$tmp/config" XDG_RUNTIME_DIR="$tmp/runtime" \
    QT_QPA_PLATFORM=offscreen "$exe" -x >"$tmp/stdout" 2>"$tmp/stderr" &
  pid=$!
  local i
  for ((i = 0; i < 600; i++)); do
    [ -e "$tmp/ip/asked" ] && break
    alive "$pid" || break
    sleep 0.1
  done
  [ -e "$tmp/ip/asked" ] || fail "the program never asked for the gateway"
  # A moment longer, past the first tick of the version check.
  sleep 2
  local expected='Vantrel: ignored argument "-x": the only argument is a test data file to open'
  grep -qxF "$expected" "$tmp/stderr" || fail "no message about the ignored option"
  alive "$pid" || fail "the program ended by itself"
  [ -z "$(ls -A "$tmp/ping")" ] || fail "the program started ping"
  echo "standard error:"
  cat "$tmp/stderr"
}

case "$mode" in
  files) check_files "$4" ;;
  program) check_program "$4" ;;
  *) echo "unknown mode $mode"; exit 2 ;;
esac
[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
