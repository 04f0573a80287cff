#!/usr/bin/env bash
# What a user gets from installing murv: builds a Release tree in a scratch
# directory, makes the Debian package with `cpack -G DEB`, unpacks it into a
# scratch root with `dpkg-deb -x` and runs the murv found there on the
# examples; then does the same with `cmake --install --prefix`.
#
# Needs cmake, ninja, g++, dpkg-deb and dpkg-shlibdeps (dpkg-dev).
set -euo pipefail

source_dir="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() {
  echo "package test: $*" >&2
  exit 1
}

# A maintainer other than the default, to show the setting reaches the package.
maintainer="murv package test <package-test@localhost>"

cmake -S "$source_dir" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMURV_WERROR=ON \
  "-DMURV_PACKAGE_MAINTAINER=$maintainer"
cmake --build "$work/build"
(cd "$work/build" && cpack -G DEB)

printf '\nMURV v1.0 (Quorlimbex) - the murv authors\nSuccess.\n' >"$work/success.txt"

# Runs an installed murv on the examples from a directory of its own, with no
# standard input, and checks its messages, its status and the output file.
check_runs_examples() {
  local murv="$1" label="$2"
  local run_dir="$work/run-$label"
  mkdir "$run_dir"
  [ -x "$murv" ] || fail "$label: $murv is not an executable"
  local status=0
  (cd "$run_dir" && "$murv" "$source_dir/examples/mathlib.murv" "$source_dir/examples/program.c" program.c \
    </dev/null >printed.txt) || status=$?
  [ "$status" -eq 0 ] || fail "$label: murv exited with status $status"
  cmp "$run_dir/printed.txt" "$work/success.txt" || fail "$label: murv printed something else than banner and Success."
  cmp "$run_dir/program.c" "$source_dir/examples/program.expected" ||
    fail "$label: the output differs from examples/program.expected"
  echo "package test: $label: murv on the examples gives examples/program.expected"
}

# The package: its control fields, its file list, and the files themselves.
debs=("$work"/build/murv_1.0.0_*.deb)
[ -f "${debs[0]}" ] || fail "cpack made no murv_1.0.0_*.deb"
[ "${#debs[@]}" -eq 1 ] || fail "cpack made more than one package: ${debs[*]}"
deb="${debs[0]}"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = murv ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = 1.0.0 ] || fail "Version is '$(field Version)'"
[ "$(field Maintainer)" = "$maintainer" ] || fail "Maintainer is '$(field Maintainer)'"
[ -n "$(field Description)" ] || fail "the package has no description"
field Depends | grep -q '\blibc6\b' || fail "Depends does not name libc6: '$(field Depends)'"

dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $NF }' | sort >"$work/contents.txt"
printf '%s\n' ./usr/bin/murv ./usr/share/man/man1/murv.1.gz >"$work/expected-contents.txt"
diff "$work/expected-contents.txt" "$work/contents.txt" || fail "the package holds other files than murv and its manual page"

dpkg-deb -x "$deb" "$work/root"
gzip -dc "$work/root/usr/share/man/man1/murv.1.gz" | cmp - "$source_dir/docs/murv.1" ||
  fail "the packaged manual page is not docs/murv.1"
check_runs_examples "$work/root/usr/bin/murv" package

# The same files from `cmake --install` under a prefix.
cmake --install "$work/build" --prefix "$work/prefix"
cmp "$work/prefix/share/man/man1/murv.1" "$source_dir/docs/murv.1" ||
  fail "cmake --install did not put docs/murv.1 at share/man/man1/murv.1"
check_runs_examples "$work/prefix/bin/murv" install

echo "package test: passed"
