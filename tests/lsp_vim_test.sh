#!/usr/bin/env bash
# murv-lsp under Vim's own LSP channel (job_start's "lsp" mode), headless,
# on a copy of the README's example (tests/lsp/vim_test.vim says what it
# checks).
#   lsp_vim_test.sh MURV_LSP SOURCE_DIR
set -euo pipefail
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$2/examples/mathlib.murv" "$2/examples/program.c" "$work/"
MURV_LSP="$1" MURV_DIR="$work" HOME="$work" \
  vim -N -u NONE -i NONE -n -es -S "$2/tests/lsp/vim_test.vim" </dev/null
