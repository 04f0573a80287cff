#!/usr/bin/env bash
# murv-lsp under Emacs's eglot, in batch mode, on a copy of the README's
# example in a git repository of its own, which eglot takes for the project
# (tests/lsp/eglot_test.el says what it checks).
#   lsp_eglot_test.sh MURV_LSP SOURCE_DIR
set -euo pipefail
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$2/examples/mathlib.murv" "$2/examples/program.c" "$work/"
git -C "$work" init -q
MURV_LSP="$1" MURV_DIR="$work" HOME="$work" emacs --batch -Q -l "$2/tests/lsp/eglot_test.el" 2>"$work/emacs.log" ||
  { grep -v '^Loading\|Waiting for' "$work/emacs.log" >&2; exit 1; }
