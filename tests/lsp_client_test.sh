#!/usr/bin/env bash
# murv-lsp through real clients: VS Code's protocol library
# (vscode-languageserver-protocol 3.18, from the npm registry, installed
# into TOOL_DIR the first time) under Node.js's own test runner, on the
# README's example and on the pairs database of a CMake project that the
# script configures with murv added as a subdirectory.
#   lsp_client_test.sh MURV_LSP TOOL_DIR SOURCE_DIR
set -euo pipefail

server="$1"
tool_dir="$2"
source_dir="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() {
  echo "lsp client test: $*" >&2
  exit 1
}

if [ ! -f "$tool_dir/node_modules/vscode-languageserver-protocol/package.json" ]; then
  mkdir -p "$tool_dir"
  npm install --prefix "$tool_dir" --no-audit --no-fund vscode-languageserver-protocol@3.18 >"$work/npm.log" 2>&1 ||
    { cat "$work/npm.log" >&2; fail "cannot install vscode-languageserver-protocol from the npm registry"; }
fi

# A project of two merges of one library, one of them with -Werror. The
# library is no *.murv: only the database says what it is.
project="$work/project"
mkdir -p "$project/lib"
printf '%%shout\nvoid shout(void) {}\n%%count_words\nint count_words(void) { return 3; }\n' >"$project/lib/words.lib"
printf 'int main(void) { shout(); return 0; }\n' >"$project/main.c"
printf 'int main(void) { return count_words(); }\n' >"$project/other.c"
cat >"$project/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(pairs LANGUAGES NONE)
add_subdirectory("$source_dir" murv)
murv_merge(generated/main.c LIBRARY lib/words.lib INPUT main.c EXPLAIN WARNINGS_AS_ERRORS)
murv_merge(generated/other.c LIBRARY lib/words.lib INPUT other.c)
CMAKE
cmake -S "$project" -B "$project/build" -G Ninja -DBUILD_TESTING=OFF >"$work/cmake.log" 2>&1 ||
  { cat "$work/cmake.log" >&2; fail "the pairs project does not configure"; }
[ -f "$project/build/murv_pairs.json" ] || fail "configuring wrote no murv_pairs.json"

MURV_LSP="$server" MURV_SOURCE_DIR="$source_dir" MURV_PAIRS_PROJECT="$project:$project/build" \
  NODE_PATH="$tool_dir/node_modules" node --test "$source_dir/tests/lsp/lsp_client_test.cjs"
