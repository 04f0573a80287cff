#!/usr/bin/env bash
# murv-lsp under Neovim's own client, headless, on a copy of the README's
# example (tests/lsp/neovim_test.lua says what it checks).
#   lsp_neovim_test.sh MURV_LSP SOURCE_DIR
set -euo pipefail
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$2/examples/mathlib.murv" "$2/examples/program.c" "$work/"
MURV_LSP="$1" MURV_DIR="$work" HOME="$work" \
  nvim --headless --clean -n -c "luafile $2/tests/lsp/neovim_test.lua" </dev/null
