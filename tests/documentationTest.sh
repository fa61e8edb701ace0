#!/usr/bin/env bash
# Holds the documents to the program: every environment variable that the sources read (and the
# values of the notification setting), every long option and every exit status that the program
# ends with is named in the README, the manual page and --help, and --help names the signals that
# the README says end the timer. Run as: documentationTest.sh <source folder> <tarnwick binary>.
set -euo pipefail
source=$1
binary=$2
build=${3-}  # the build folder, for the README as installed
help=$("$binary" --help)
readme=$(cat "$source/README.md")
# The manual page as text, without its font escapes and hyphen escapes.
manual=$(sed -e 's/\\f[BIRP]//g' -e 's/\\-/-/g' -e 's/\\e/\\/g' "$source/doc/tarnwick.1")
failures=0
missing() {
  echo "$1 is not in $2" >&2
  failures=$((failures + 1))
}
# A list of names on one line.
words() { tr '\n' ' ' <<<"$1" | sed 's/ $//'; }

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
# The README stays a newcomer's few minutes: the reference lives in the manual.
readmeLines=$(wc -l <"$source/README.md")
[ "$readmeLines" -le 300 ] || missing "a README of at most 300 lines (it has $readmeLines)" "README.md"

# Every section of the manual that the README points to, as "(tarnwick(1), SECTION)", is there; a
# pointer may wrap over a line end.
manualSections=$(printf '%s\n' "$manual" | sed -n 's/^\.SH //p' | tr -d '"')
pointers=$(printf '%s\n' "$readme" | tr -s ' \n' '  ' | grep -oE "tarnwick\(1\), [A-Z][A-Z' ]*[A-Z]" |
  sed 's/^tarnwick(1), //' | sort -u)
[ -n "$pointers" ] || missing "any pointer to a section of the manual" "README.md"
while IFS= read -r section; do
  grep -qxF -- "$section" <<<"$manualSections" || missing "the section $section (README.md points to it)" "doc/tarnwick.1"
done <<<"$pointers"

# The variables and the options that the documents name are those of --help: the manual's
# ENVIRONMENT and OPTIONS list what --help lists, and every TARNWICK_ variable and every option of
# tarnwick named anywhere in the README or the manual is one of them. The drive letters count as
# TARNWICK_DRIVE_<L>; the build's own options (CMake's, in CMakeLists.txt) are no variables.
helpVariables=$(printf '%s\n' "$help" | sed -n '/^Environment:/,/^$/p' | grep -oE '^  [A-Z][A-Z_<>]*' |
  tr -d ' ' | sort -u)
manualVariables=$(printf '%s\n' "$manual" | sed -n '/^\.SH ENVIRONMENT/,/^\.SH /p' | sed -n '/^\.TP/{n;p}' |
  sed -E 's/^\.BI? //; s/^(TARNWICK_DRIVE_) L$/\1<L>/' | sort -u)
[ "$helpVariables" = "$manualVariables" ] ||
  missing "the variables of --help ($(words "$helpVariables")) and no others" "the manual's ENVIRONMENT ($(words "$manualVariables"))"
buildOptions=$(grep -oE '^option\(TARNWICK_[A-Z_]+' "$source/CMakeLists.txt" | sed 's/^option(//')
namedVariables=$(printf '%s\n%s\n' "$readme" "$manual" | grep -oE 'TARNWICK_[A-Z_]+(<L>)?' |
  sed -E 's/^TARNWICK_DRIVE_[A-Z]?$/TARNWICK_DRIVE_<L>/' | sort -u | grep -vxF -f <(printf '%s\n' "$buildOptions") || true)
for variable in $namedVariables; do
  grep -qxF -- "$variable" <<<"$helpVariables" || missing "$variable (which the README or the manual names)" "--help"
done
helpOptions=$(printf '%s\n' "$help" | sed -n '/^Options:/,/^$/p' | grep -E '^ +-' |
  grep -oE -- '(^|[ ,])-(-[a-z][a-z-]*|[A-Za-z])\b' | tr -d ' ,' | sort -u)
manualOptions=$(printf '%s\n' "$manual" | sed -n '/^\.SH OPTIONS/,/^\.SH /p' | sed -n '/^\.TP/{n;p}' |
  grep -oE -- '(^|[ ,])-(-[a-z][a-z-]*|[A-Za-z])\b' | tr -d ' ,' | sort -u)
[ -n "$helpOptions" ] || missing "any option" "--help's Options"
[ "$helpOptions" = "$manualOptions" ] ||
  missing "the options of --help ($(words "$helpOptions")) and no others" "the manual's OPTIONS ($(words "$manualOptions"))"
namedOptions=$(printf '%s\n%s\n' "$readme" "$manual" | grep -oE -- 'tarnwick -{1,2}[A-Za-z][a-z-]*' |
  sed 's/^tarnwick //' | sort -u)
for option in $namedOptions; do
  grep -qxF -- "$option" <<<"$helpOptions" || missing "$option (which the README or the manual names)" "--help"
done

# The README names no file that is missing beside it, in the source tree and as installed: each
# picture and link of it that is a relative path. Installed from the build folder, when it is given.
linkedFiles() { grep -oE '\]\([^)#]+\)' "$1" | sed -E 's/^\]\(//; s/\)$//' | grep -vE '^[a-z]+:' || true; }
readmes=("$source/README.md")
if [ -n "$build" ]; then
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  DESTDIR=$scratch cmake --install "$build" --prefix /usr >/dev/null
  readmes+=("$scratch/usr/share/doc/tarnwick/README.md")
fi
[ -n "$(linkedFiles "$source/README.md")" ] || missing "the picture" "README.md"
for readmeFile in "${readmes[@]}"; do
  [ -f "$readmeFile" ] || { missing "$readmeFile" "the install"; continue; }
  while IFS= read -r link; do
    [ -z "$link" ] || [ -e "$(dirname "$readmeFile")/$link" ] ||
      missing "$link, which $readmeFile names," "its folder"
  done <<<"$(linkedFiles "$readmeFile")"
done

# --help stays within 80 columns.
if printf '%s\n' "$help" | awk 'length > 80 { found = 1 } END { exit !found }'; then
  missing "a line of at most 80 columns" "--help"
fi

[ "$failures" -eq 0 ] || exit 1
echo "the README, the manual page and --help name every variable, option, status and end signal"
