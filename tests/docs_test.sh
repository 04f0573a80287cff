#!/usr/bin/env bash
# The documents a user reads: the manual pages render without a warning and
# give whatis/apropos a NAME line, and README.md shows the example's real
# output, the committed examples/program.expected, byte for byte (the
# murv-explain report it shows is checked by the explain tests).
#
# Needs man (man-db) and groff.
set -euo pipefail

source_dir="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() {
  echo "docs test: $*" >&2
  exit 1
}

for page in murv murv-explain; do
  if ! MANWIDTH=80 man --warnings -l "$source_dir/docs/$page.1" >/dev/null 2>"$work/warnings.txt"; then
    cat "$work/warnings.txt" >&2
    fail "man cannot render docs/$page.1"
  fi
  groff -man -ww -z "$source_dir/docs/$page.1" 2>>"$work/warnings.txt"
  if [ -s "$work/warnings.txt" ]; then
    cat "$work/warnings.txt" >&2
    fail "docs/$page.1 renders with warnings"
  fi
  lexgrog "$source_dir/docs/$page.1" | grep -q "\"$page - " || fail "docs/$page.1 has no NAME line for whatis"
  echo "docs test: docs/$page.1 renders without warnings"
done

# Every fenced block of the README into a file of its own.
awk -v dir="$work" '
  /^```/ { if (inside) { inside = 0; close(file) } else { inside = 1; file = dir "/block-" ++count ".txt"; printf "" > file } next }
  inside { print > file }
' "$source_dir/README.md"
shown=no
for block in "$work"/block-*.txt; do
  if cmp -s "$block" "$source_dir/examples/program.expected"; then shown=yes; fi
done
[ "$shown" = yes ] || fail "README.md does not show examples/program.expected as a block of its own"
echo "docs test: README.md shows the example's output"
