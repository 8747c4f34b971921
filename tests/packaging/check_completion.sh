#!/usr/bin/env bash
# Sources the bash completion of vantrel-cli and checks its words: the commands and each
# command's options as "vantrel-cli --help" lists them, the levels, test data files, and the
# ids of a history made here with the fake ping; completing leaves the history as it was and
# does not wait on a program that hangs.
#   check_completion.sh COMPLETION VANTREL_CLI SUPPORT_DIR
set -euo pipefail
completion="$(realpath "$1")"
cli="$(realpath "$2")"
support="$3"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
help="$tmp/help"
"$cli" --help >"$help"

# The words completed for a command line; the last argument is the word under the cursor.
# Words are split as bash splits them ("--level=" is "--level" "="). One word a line, sorted.
complete_words() {
  (cd "$tmp/work" && env PATH="$tmp/bin:$PATH" TMPDIR="$tmp/tmpdir" XDG_DATA_HOME="$tmp/data" \
     XDG_CONFIG_HOME="$tmp/config" timeout 60 bash --norc --noprofile -c '
    source "$0" || exit 3
    COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=()
    _vantrel_cli
    [ ${#COMPREPLY[@]} -eq 0 ] || printf "%s\n" "${COMPREPLY[@]}"' "$completion" "$@") | LC_ALL=C sort
}
expect() { # WHAT EXPECTED_WORDS WORD...   (EXPECTED_WORDS separated by "|", as reported)
  local what="$1" expected="$2"
  shift 2
  local got
  got=$(complete_words "$@" | tr '\n' '|') || { fail "$what: '$*' did not complete (ended or hung)"; return; }
  expected=$(tr '|' '\n' <<<"$expected" | sed '/^$/d' | LC_ALL=C sort | tr '\n' '|')
  [ "$got" = "$expected" ] || fail "$what: '$*' completes to '$got', not '$expected'"
}

# The program as a user has it, on PATH.
mkdir -p "$tmp/bin"
ln -s "$cli" "$tmp/bin/vantrel-cli"
mkdir -p "$tmp/work/folder" "$tmp/tmpdir" "$tmp/config/Vantrel" "$tmp/data" "$tmp/ping" "$tmp/ip"
touch "$tmp/work/evening.vnq" "$tmp/work/two words.vnq" "$tmp/work/notes.txt" "$tmp/work/week.pdf"

echo "== commands and options"
commands=$(awk '/^Commands:/ { on = 1; next } on && /^$/ { exit } on && /^  [a-z]/ { print $1 }' "$help")
[ -n "$commands" ] || fail "no commands in --help"
expect "commands" "$(tr '\n' '|' <<<"$commands")help" vantrel-cli ""
expect "commands" "report|run" vantrel-cli r
expect "options without a command" "--help|--version" vantrel-cli --
# Each command's options, as its usage line lists them.
awk '/^Usage:/ { on = 1; sub(/^Usage:/, "") } on && /^$/ { exit }
     on { if ($1 == "vantrel-cli") printf "%s", (n++ ? "\n" : ""); printf " %s", $0 } END { print "" }' \
  "$help" >"$tmp/usage"
while read -r _ command rest; do
  [[ $command == -* ]] && continue
  options=$(grep -oE -- '--[a-z][a-z-]*' <<<"$rest" | sort -u | tr '\n' '|')
  expect "options of $command" "$options--help" vantrel-cli "$command" --
done <"$tmp/usage"
expect "options after a value" "--save" vantrel-cli run --level fast --s

echo "== values"
levels=$(grep -oE -- '--level LEVEL +pings per side: .*' "$help" | sed 's/.*: //; s/;.*//' \
  | grep -oE '[a-z-]+ \(' | tr -d ' (')
[ "$(wc -w <<<"$levels")" -eq 4 ] || fail "no four levels in --help: '$levels'"
expect "levels" "$(tr '\n' '|' <<<"$levels")" vantrel-cli run --level ""
expect "levels after =" "$(tr '\n' '|' <<<"$levels")" vantrel-cli run --level = ""
expect "levels after = and a letter" "fast" vantrel-cli run --level = f
expect "no words for --interval" "" vantrel-cli monitor --interval ""
expect "paper" "letter" vantrel-cli report --paper l

echo "== files"
expect "test data files" "evening.vnq|folder|two words.vnq" vantrel-cli show ""
expect "a second file for show" "" vantrel-cli show evening.vnq ""
expect "--save" "evening.vnq|folder|two words.vnq" vantrel-cli run --save ""
expect "--pdf" "folder|week.pdf" vantrel-cli report --pdf ""
expect "where export writes" "evening.vnq|folder|notes.txt|two words.vnq|week.pdf" \
  vantrel-cli export evening.vnq --csv ""

echo "== history ids"
echo "default via 192.0.2.1 dev eth0" >"$tmp/ip/route.txt"
echo "replies count 1" >"$tmp/ping/default.scenario"
printf '[provider]\nhop=false\n' >"$tmp/config/Vantrel/vantrel.conf"
for run in 1 2 3; do
  env PATH="$support:$PATH" FAKEPING_DIR="$tmp/ping" FAKEIP_DIR="$tmp/ip" XDG_DATA_HOME="$tmp/data" \
    XDG_CONFIG_HOME="$tmp/config" XDG_STATE_HOME="$tmp/state" "$cli" run --level very-fast \
    >"$tmp/run.log" 2>&1 || { cat "$tmp/run.log"; fail "test run $run failed"; }
done
cp -p "$tmp/data/Vantrel/history.db" "$tmp/history.before"
ls -la --time-style=full-iso "$tmp/data/Vantrel" >"$tmp/listing.before"
expect "ids and files for compare" "1|2|3|evening.vnq|folder|two words.vnq" vantrel-cli compare ""
expect "ids for a second operand" "1|2|3|evening.vnq|folder|two words.vnq" \
  vantrel-cli compare evening.vnq ""
expect "nothing after two operands" "" vantrel-cli compare 1 2 ""
expect "ids that start with the digit" "1" vantrel-cli report 1
# The program as typed: a path to it.
expect "ids through a path" "1|2|3|evening.vnq|folder|two words.vnq" "$cli" report ""
cmp -s "$tmp/data/Vantrel/history.db" "$tmp/history.before" || fail "completing changed the history"
ls -la --time-style=full-iso "$tmp/data/Vantrel" | diff "$tmp/listing.before" - \
  || fail "completing changed the history's folder"
[ -z "$(ls -A "$tmp/tmpdir")" ] || fail "completing left files in TMPDIR: $(ls -A "$tmp/tmpdir")"

echo "== a program that hangs"
printf '#!/bin/sh\nexec sleep 600\n' >"$tmp/hanging-cli"
chmod +x "$tmp/hanging-cli"
# Only files: the listing is given up, and the completion returns (well within the harness's
# 60 s, which would otherwise end it with nothing completed).
expect "a hanging program" "evening.vnq|folder|two words.vnq" "$tmp/hanging-cli" compare ""

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
