#!/usr/bin/env bash
# Checks the manual pages against the program: every command, option, exit status,
# environment variable and file that "vantrel-cli --help" names is in vantrel-cli(1), the
# synopsis of each command lists the options its usage line lists, neither page names a
# command or option the program lacks, and man renders both without a warning.
#   check_man.sh MAN_DIR VANTREL_CLI
set -euo pipefail
man_dir="$1"
cli="$2"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
command -v groff >/dev/null || { echo "FAIL: groff is missing (Debian package groff-base)"; exit 1; }

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
help="$tmp/help"
"$cli" --help >"$help"
"$cli" help | cmp -s - "$help" || fail "'vantrel-cli help' differs from --help"

# The page's source with roff's escapes of a minus and of fonts undone, so that names read
# as the program writes them.
page="$tmp/page"
sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' "$man_dir/vantrel-cli.1" >"$page"
section() { awk -v name="$1" '/^\.SH / { on = ($0 == ".SH " name); next } on' "$page"; }
# The tags of a section's .TP entries, one name a line (".BR -h , --help" gives both).
tags() {
  section "$1" | awk 'prev == ".TP" { sub(/^\.[A-Z]+ /, ""); gsub(/"/, ""); gsub(/,/, " ");
                                      for (i = 1; i <= NF; i++) print $i } { prev = $0 }'
}
same() { # what, expected file, found file
  if ! diff -u "$2" "$3" >"$tmp/diff"; then
    fail "$1 differ (- the program, + the page):"
    sed -n '3,$p' "$tmp/diff"
  fi
}

echo "== commands"
awk '/^Commands:/ { on = 1; next } on && /^$/ { exit } on && /^  [a-z]/ { print $1 }' "$help" \
  | { cat; echo help; } | LC_ALL=C sort -u >"$tmp/commands.help"
[ -s "$tmp/commands.help" ] || fail "no commands found in --help"
tags COMMANDS | LC_ALL=C sort -u >"$tmp/commands.page"
same "the commands" "$tmp/commands.help" "$tmp/commands.page"

echo "== options"
grep -oE -- '(^|[^a-z-])--?[a-z][a-z-]*' "$help" | grep -oE -- '--?[a-z][a-z-]*' \
  | LC_ALL=C sort -u >"$tmp/options.help"
tags OPTIONS | grep -E '^-' | LC_ALL=C sort -u >"$tmp/options.page"
same "the options" "$tmp/options.help" "$tmp/options.page"

echo "== synopsis"
# One line per usage: the command and its options, sorted.
awk '/^Usage:/ { on = 1; sub(/^Usage:/, "") } on && /^$/ { exit }
     on { if ($1 == "vantrel-cli") printf "%s", (n++ ? "\n" : ""); printf " %s", $0 } END { print "" }' \
  "$help" >"$tmp/usage"
awk '/^\.SY / { on = 1; line = ""; next } /^\.YS/ { print line; on = 0 } on { line = line " " $0 }' \
  "$page" >"$tmp/synopsis"
usage_of() { # FILE: "command option..." per line
  while IFS= read -r line; do
    local words command
    words=$(grep -oE -- '(^|[[ |])--?[a-z][a-z-]*|(^| )[a-z]+( |$)' <<<"$line" | tr -d '[| ' | grep -v '^vantrel-cli$' || true)
    command=$(grep -vE '^-' <<<"$words" | grep -vxE 'a4|letter' | head -1 || true)
    printf '%s %s\n' "${command:--}" "$(grep -E '^-' <<<"$words" | LC_ALL=C sort -u | tr '\n' ' ')"
  done <"$1" | LC_ALL=C sort
}
usage_of "$tmp/usage" >"$tmp/usage.help"
usage_of "$tmp/synopsis" >"$tmp/usage.page"
[ "$(wc -l <"$tmp/usage.help")" -ge 8 ] || fail "fewer usage lines than commands in --help"
same "the usage lines" "$tmp/usage.help" "$tmp/usage.page"

echo "== exit status, environment, files"
awk '/^Exit status:/ { on = 1 } on && /^$/ { exit } on' "$help" | grep -oE '[0-9]+' | sort -u >"$tmp/codes"
[ -s "$tmp/codes" ] || fail "no exit status in --help"
while read -r code; do
  section "EXIT STATUS" | grep -qE "(^|[^0-9])$code([^0-9]|\$)" || fail "EXIT STATUS lacks $code"
done <"$tmp/codes"
for variable in $(grep -oE '\$[A-Z_]+' "$help" | tr -d '$' | sort -u); do
  tags ENVIRONMENT | grep -qx "$variable" || fail "ENVIRONMENT lacks $variable"
done
for file in $(grep -oE '[A-Za-z_]+\.(db|conf)' "$help" | sort -u); do
  tags FILES | grep -q "/$file\$" || fail "FILES lacks $file"
done

echo "== rendering"
for name in vantrel-cli.1 Vantrel.1; do
  for source in "$man_dir/$name" "$man_dir/$name.gz"; do
    [ -f "$source" ] || { fail "no $source"; continue; }
  done
  if ! groff -ww -man -z "$man_dir/$name" 2>"$tmp/warnings" || [ -s "$tmp/warnings" ]; then
    fail "groff warns about $name:"; cat "$tmp/warnings"
  fi
  if command -v man >/dev/null; then
    # The compressed page, as installed; as wide as a terminal, as narrow as one may be.
    for width in 80 60; do
      if ! MANWIDTH=$width man --warnings -l "$man_dir/$name.gz" >"$tmp/rendered" 2>"$tmp/warnings" \
         || [ -s "$tmp/warnings" ]; then
        fail "man warns about $name at $width columns:"; cat "$tmp/warnings"
      fi
    done
    grep -q "^NAME" "$tmp/rendered" || fail "$name renders without NAME"
  else
    echo "man (Debian package man-db) is not installed: rendered with groff only"
  fi
done

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
