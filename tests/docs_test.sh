#!/usr/bin/env bash
# The documents a user reads: every manual page renders without a warning,
# gives whatis/apropos a NAME line and shows the project's version and its
# date, and README.md shows, byte for byte, the example's real output (the
# committed examples/program.expected), and the Makefile rule and the
# pipeline that the consumer test runs (tests/consumer/Makefile and
# pipeline.sh); the murv-explain report it shows is checked by the explain
# tests.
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

# The project's version, from project() in CMakeLists.txt.
version=$(sed -n 's/^project(murv VERSION \([0-9.]*\) .*/\1/p' "$source_dir/CMakeLists.txt")
[ -n "$version" ] || fail "no project(murv VERSION ...) line in CMakeLists.txt"
cmake -DSOURCE_DIR="$source_dir" -DVERSION="$version" -P "$source_dir/tests/manual_pages_check.cmake" >/dev/null ||
  fail "the manual pages do not name murv $version and the date of their last change"

# Every manual page in docs/, one per program.
for page in "$source_dir"/docs/*.1; do
  name="$(basename "$page" .1)"
  if ! MANWIDTH=80 man --warnings -l "$page" >/dev/null 2>"$work/warnings.txt"; then
    cat "$work/warnings.txt" >&2
    fail "man cannot render docs/$name.1"
  fi
  if [ -s "$work/warnings.txt" ]; then
    cat "$work/warnings.txt" >&2
    fail "docs/$name.1 renders with warnings"
  fi
  groff -man -ww -z "$page" 2>>"$work/warnings.txt"
  if [ -s "$work/warnings.txt" ]; then
    cat "$work/warnings.txt" >&2
    fail "docs/$name.1 renders with warnings under groff"
  fi
  lexgrog "$page" | grep -q "\"$name - " || fail "docs/$name.1 has no NAME line for whatis"
  # Read from docs/ as it is, the page shows the project's version and its
  # date (tests/manual_pages_check.cmake holds them to project() and to the
  # page's last commit).
  MANWIDTH=80 man -l "$page" 2>/dev/null | tail -1 >"$work/footer.txt"
  grep -qE "^murv $version +[0-9]{4}-[0-9]{2}-[0-9]{2} +" "$work/footer.txt" ||
    fail "man -l docs/$name.1 does not show murv $version and a date: $(cat "$work/footer.txt")"
  echo "docs test: docs/$name.1 renders without warnings"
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

# The Makefile rule the README shows is the one tests/consumer_test.sh runs.
shown=no
for block in "$work"/block-*.txt; do
  if cmp -s "$block" "$source_dir/tests/consumer/Makefile"; then shown=yes; fi
done
[ "$shown" = yes ] || fail "README.md does not show tests/consumer/Makefile as a block of its own"
echo "docs test: README.md shows the tested Makefile rule"

# So is the pipeline it shows (tests/consumer/pipeline.sh).
shown=no
for block in "$work"/block-*.txt; do
  if cmp -s "$block" "$source_dir/tests/consumer/pipeline.sh"; then shown=yes; fi
done
[ "$shown" = yes ] || fail "README.md does not show tests/consumer/pipeline.sh as a block of its own"
echo "docs test: README.md shows the tested pipeline"
