#!/usr/bin/env bash
# Installs the build in $1 into a scratch DESTDIR under another prefix, checks that the programs,
# the manual page and the README with its picture are there, then uninstalls and checks that no file and no
# Tarnwick folder is left, while a file of another program beside them stays.
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export DESTDIR=$scratch/root
prefix=/opt/other-prefix
mkdir -p "$DESTDIR$prefix/bin"
touch "$DESTDIR$prefix/bin/another-program"
cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/tarnwick libexec/tarnwick/tarnwick-command share/man/man1/tarnwick.1 \
  share/doc/tarnwick/README.md share/doc/tarnwick/doc/session.svg; do
  [ -f "$DESTDIR$prefix/$file" ] || { echo "not installed: $prefix/$file" >&2; exit 1; }
done
cmake --build "$build" --target uninstall >/dev/null
left=$(cd "$DESTDIR" && find . -name '*tarnwick*')
if [ -n "$left" ]; then
  echo "left behind by the uninstall:" >&2
  echo "$left" >&2
  exit 1
fi
[ -f "$DESTDIR$prefix/bin/another-program" ] || { echo "the uninstall removed another program" >&2; exit 1; }
echo "install and uninstall: nothing of Tarnwick left"
