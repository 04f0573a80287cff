#!/usr/bin/env bash
# murv-lsp under Vim's own LSP channel (job_start's "lsp" mode), headless,
# on a copy of the README's example (tests/lsp/vim_test.vim says what it
# checks).
#   lsp_vim_test.sh MURV_LSP SOURCE_DIR
set -euo pipefail
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$2/examples/mathlib.murv" "$2/examples/program.c" "$work/"
status=0
MURV_LSP="$1" MURV_DIR="$work" MURV_RESULT="$work/result" HOME="$work" \
  vim -N -u NONE -i NONE -n -es -S "$2/tests/lsp/vim_test.vim" </dev/null >/dev/null 2>&1 || status=$?
if [ "$status" -eq 0 ]; then
  cat "$work/result"
else
  cat "$work/result" >&2 2>/dev/null || echo "vim test: vim ended with status $status and no verdict" >&2
fi
exit "$status"
