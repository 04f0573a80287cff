#!/usr/bin/env bash
# The documents a user reads: every manual page renders without a warning,
# gives whatis/apropos a NAME line and leaves its version to the build,
# README.md shows, byte for byte, the example's real output (the committed
# examples/program.expected) and docs/build-systems.md the Makefile rule that
# the consumer test runs (tests/consumer/Makefile); the murv-explain reports
# they show are checked by the explain tests.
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

# Every manual page in docs/: one per program, and the library format.
for page in "$source_dir"/docs/*.1 "$source_dir"/docs/*.5; do
  name="$(basename "$page")"
  name="${name%.*}"
  file="docs/$(basename "$page")"
  if ! MANWIDTH=80 man --warnings -l "$page" >/dev/null 2>"$work/warnings.txt"; then
    cat "$work/warnings.txt" >&2
    fail "man cannot render $file"
  fi
  if [ -s "$work/warnings.txt" ]; then
    cat "$work/warnings.txt" >&2
    fail "$file renders with warnings"
  fi
  groff -man -ww -z "$page" 2>>"$work/warnings.txt"
  if [ -s "$work/warnings.txt" ]; then
    cat "$work/warnings.txt" >&2
    fail "$file renders with warnings under groff"
  fi
  lexgrog "$page" | grep -q "\"$name - " || fail "$file has no NAME line for whatis"
  # The version comes from project(VERSION) when the page is installed.
  grep -q '^\.TH .*"murv @PROJECT_VERSION@"' "$page" ||
    fail "the .TH line of $file does not say \"murv @PROJECT_VERSION@\""
  echo "docs test: $file renders without warnings"
done

# Every fenced block of the README and of the other documents into a file
# of its own.
for document in README.md CONTRIBUTING.md docs/*.md; do
  awk -v dir="$work" -v prefix="$(echo "$document" | tr / _)" '
    /^```/ { if (inside) { inside = 0; close(file) } else { inside = 1; file = dir "/block-" prefix "-" ++count ".txt"; printf "" > file } next }
    inside { print > file }
  ' "$source_dir/$document"
done
shown=no
for block in "$work"/block-README.md-*.txt; do
  if cmp -s "$block" "$source_dir/examples/program.expected"; then shown=yes; fi
done
[ "$shown" = yes ] || fail "README.md does not show examples/program.expected as a block of its own"
echo "docs test: README.md shows the example's output"

# The Makefile rule docs/build-systems.md shows is the one tests/consumer_test.sh runs.
shown=no
for block in "$work"/block-docs_build-systems.md-*.txt; do
  if cmp -s "$block" "$source_dir/tests/consumer/Makefile"; then shown=yes; fi
done
[ "$shown" = yes ] || fail "docs/build-systems.md does not show tests/consumer/Makefile as a block of its own"
echo "docs test: docs/build-systems.md shows the tested Makefile rule"
