#!/usr/bin/env bash
# Holds the documents to the program: every environment variable that the sources read (and the
# values of the notification setting), every long option and every exit status that the program
# ends with is named in the README, the manual page and --help, and --help names the signals that
# the README says end the timer. Run as: documentationTest.sh <source folder> <tarnwick binary>.
set -euo pipefail
source=$1
binary=$2
help=$("$binary" --help)
readme=$(cat "$source/README.md")
# The manual page as text, without its font escapes and hyphen escapes.
manual=$(sed -e 's/\\f[BIRP]//g' -e 's/\\-/-/g' -e 's/\\e/\\/g' "$source/doc/tarnwick.1")
failures=0
missing() {
  echo "$1 is not in $2" >&2
  failures=$((failures + 1))
}

# The variables: TARNWICK_* names spelled in the sources (the drive letters as <L>), the
# variables read with getenv, and the ones the C library reads for the program. The two that carry
# the drive state between the timer and its interpreter are private to them.
variables=$( (grep -rhoE '"TARNWICK_[A-Z_]+' "$source/src" | tr -d '"' | sed 's/^TARNWICK_DRIVE_$/TARNWICK_DRIVE_<L>/'
  grep -rhoE 'getenv\("[A-Z_]+"\)' "$source/src" | sed -E 's/getenv\("([A-Z_]+)"\)/\1/'
  printf '%s\n' COMSPEC TERM TZ) |
  grep -vxE 'TARNWICK_DRIVE_(STATE|RETURN)' | sort -u)
[ -n "$variables" ] || missing "any variable" "the sources"
for variable in $variables; do
  [[ $readme == *"$variable"* ]] || missing "$variable" "README.md"
  [[ $manual == *"${variable%<L>}"* ]] || missing "$variable" "doc/tarnwick.1"  # there: _\fIL\fR
  [[ $help == *"$variable"* ]] || missing "$variable" "--help"
done

# The values that the notification setting takes, and the tmux setting it needs, in each document.
for word in osc9 osc777 allow-passthrough; do
  [[ $readme == *"$word"* ]] || missing "$word" "README.md"
  [[ $manual == *"$word"* ]] || missing "$word" "doc/tarnwick.1"
  [[ $help == *"$word"* ]] || missing "$word" "--help"
done

# The long options that the command line takes: each in the README, the manual page and --help.
options=$(sed -n '/longOptions\[\] = /,/};/p' "$source/src/main.cpp" | grep -oE '\{"[a-z-]+"' | tr -d '{"')
[ -n "$options" ] || missing "any option" "src/main.cpp"
for option in $options; do
  [[ $readme == *"--$option"* ]] || missing "--$option" "README.md"
  [[ $manual == *"--$option"* ]] || missing "--$option" "doc/tarnwick.1"
  [[ $help == *"--$option"* ]] || missing "--$option" "--help"
done

# The exit statuses: each in the README's list, the manual's EXIT STATUS and --help's.
helpStatuses=$(printf '%s\n' "$help" | sed -n '/^Exit status:/,/^$/p')
manualStatuses=$(printf '%s\n' "$manual" | sed -n '/^\.SH EXIT STATUS/,/^\.SH /p')
readmeStatuses=$(printf '%s\n' "$readme" | sed -n '/with which exit status/,/^$/p')
for status in 0 1 2; do
  printf '%s\n' "$helpStatuses" | grep -qE "^  $status  " || missing "exit status $status" "--help"
  printf '%s\n' "$manualStatuses" | grep -qxE "\.B $status|\.TP|$status" ||
    missing "exit status $status" "doc/tarnwick.1"
  printf '%s\n' "$readmeStatuses" | grep -qE "^ *- $status:" || missing "exit status $status" "README.md"
done

# The end signals: the ones the README's section on ending the timer names are in --help too (the
# manual's section SIGNALS, which it points to, is none).
signals=$(printf '%s\n' "$readme" | sed -n '/^## Ending the timer/,/^## /p' | grep -oE 'SIG[A-Z]+' |
  grep -vx SIGNALS | sort -u)
[ -n "$signals" ] || missing "any signal" "README.md's Ending the timer"
for signal in $signals; do
  [[ $help == *"$signal"* ]] || missing "$signal" "--help"
done
# --help stays within 80 columns.
if printf '%s\n' "$help" | awk 'length > 80 { found = 1 } END { exit !found }'; then
  missing "a line of at most 80 columns" "--help"
fi

[ "$failures" -eq 0 ] || exit 1
echo "the README, the manual page and --help name every variable, option, status and end signal"
