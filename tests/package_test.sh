#!/usr/bin/env bash
# What a user gets from installing murv: builds a Release tree in a scratch
# directory, makes the Debian package with `cpack -G DEB`, checks it with
# lintian (any error or warning fails) and by hand (fields, file list,
# manual pages, copyright, changelog, hardening), unpacks it into a scratch
# root with `dpkg-deb -x` and runs the murv found there on the examples;
# then does the same with `cmake --install --prefix`. Two cpack runs must
# give the same bytes.
#
# Every docs/<program>.1 stands for one program: the package must hold
# bin/<program> and its page. docs/murv.5, the library format, is installed
# in section 5.
#
# Needs cmake, ninja, g++, dpkg-deb, dpkg-shlibdeps and dpkg-parsechangelog
# (dpkg-dev), readelf (binutils) and lintian.
set -euo pipefail

source_dir="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() {
  echo "package test: $*" >&2
  exit 1
}

build="$work/build"
cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMURV_WERROR=ON -DBUILD_TESTING=OFF
cmake --build "$build"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in the build's cache"

programs=()
for page in "$source_dir"/docs/*.1; do
  programs+=("$(basename "$page" .1)")
done

# Makes the package afresh; sets $deb.
make_package() {
  rm -f "$build"/*.deb
  (cd "$build" && cpack -G DEB) >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
  local debs=("$build"/murv_"$version"_*.deb)
  [ -f "${debs[0]}" ] || fail "cpack made no murv_${version}_*.deb"
  [ "${#debs[@]}" -eq 1 ] || fail "cpack made more than one package: ${debs[*]}"
  deb="${debs[0]}"
}

# lintian fails on errors and warnings; its infos are shown, not fatal.
run_lintian() {
  local label="$1"
  if ! lintian --fail-on error,warning --display-info "$deb" >"$work/lintian.txt" 2>&1; then
    cat "$work/lintian.txt" >&2
    fail "$label: lintian finds errors or warnings"
  fi
  grep -E '^[EWI]: ' "$work/lintian.txt" || true
  echo "package test: $label: lintian finds no error and no warning"
}

field() { dpkg-deb --field "$deb" "$1"; }

# The default maintainer is a placeholder: valid for lintian, and cpack
# says it is one.
make_package
placeholder='murv placeholder maintainer <set-MURV_PACKAGE_MAINTAINER@example.invalid>'
[ "$(field Maintainer)" = "$placeholder" ] || fail "the default Maintainer is '$(field Maintainer)'"
grep -q 'placeholder maintainer' "$work/cpack.log" || fail "cpack does not warn about the placeholder maintainer"
run_lintian "default maintainer"

# A maintainer other than the default, to show the setting reaches the
# package and its changelog.
maintainer="murv package test <package-test@example.org>"
cmake "-DMURV_PACKAGE_MAINTAINER=$maintainer" "$build" >/dev/null
make_package
! grep -q 'placeholder maintainer' "$work/cpack.log" || fail "cpack warns about a maintainer that was set"
run_lintian "maintainer set"

# The package is reproducible by default: a second cpack run, a second
# later, gives the same bytes, every time stamp in it the sources' own
# (SOURCE_DATE_EPOCH when set, else the last commit's time, else the
# changelog's date; see cmake/cpack_project_config.cmake).
cp "$deb" "$work/first.deb"
sleep 1
make_package
cmp "$work/first.deb" "$deb" || fail "two cpack runs gave different packages"
# Where the time stamp comes from, read as cpack reads it: the script run
# with the settings cpack gives it, printing what it leaves in the
# environment.
changelog_epoch=$(sed -n 's/^set(CPACK_MURV_CHANGELOG_EPOCH "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[ "$changelog_epoch" = "$(dpkg-parsechangelog -l "$build/doc/changelog" -S Timestamp)" ] ||
  fail "the changelog's date read as $changelog_epoch seconds, dpkg-parsechangelog reads it otherwise"
printf 'include("%s/cmake/cpack_project_config.cmake")\nmessage("$ENV{SOURCE_DATE_EPOCH}")\n' "$source_dir" \
  >"$work/source-date.cmake"
source_date() {  # source directory, then env settings
  local sources=$1
  shift
  env -u SOURCE_DATE_EPOCH "$@" cmake -DCPACK_GENERATOR=DEB -DCPACK_MURV_SOURCE_DIR="$sources" \
    "-DCPACK_MURV_CHANGELOG_EPOCH=$changelog_epoch" -P "$work/source-date.cmake" 2>&1
}
mkdir "$work/archive"
[ "$(source_date "$work/archive")" = "$changelog_epoch" ] ||
  fail "sources without git history do not take the changelog's date"
[ "$(source_date "$work/archive" SOURCE_DATE_EPOCH=1234567890)" = 1234567890 ] ||
  fail "a SOURCE_DATE_EPOCH that is set is not kept"
if git -C "$source_dir" rev-parse --show-toplevel >/dev/null 2>&1; then
  commit_epoch=$(git -C "$source_dir" log -1 --format=%ct)
  [ "$(source_date "$source_dir")" = "$commit_epoch" ] || fail "sources with git history do not take the last commit's time"
  dpkg-deb --fsys-tarfile "$deb" | tar -tv --full-time -f - >"$work/stamps.txt"
  awk '{ print $4 " " $5 }' "$work/stamps.txt" | sort -u >"$work/stamp-set.txt"
  [ "$(cat "$work/stamp-set.txt")" = "$(date -u -d "@$commit_epoch" '+%Y-%m-%d %H:%M:%S')" ] ||
    fail "the package's files are not stamped with the last commit's time: $(cat "$work/stamp-set.txt")"
fi
echo "package test: two cpack runs give the same package, stamped with the sources' time"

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

# A page as installed: docs/<name>.<section> itself, which names this version.
check_page() {  # installed_page page_file label
  cmp "$1" "$source_dir/docs/$2" || fail "$3: $1 is not docs/$2"
  grep -q "^\.TH .* [0-9-]* \"murv $version\"" "$1" || fail "$3: the .TH line of $1 does not name murv $version"
}

# The package: its control fields, its file list, and the files themselves.
[ "$(field Package)" = murv ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)'"
[ "$(field Maintainer)" = "$maintainer" ] || fail "Maintainer is '$(field Maintainer)'"
[ -n "$(field Description)" ] || fail "the package has no description"
[ "$(field Multi-Arch)" = foreign ] || fail "Multi-Arch is '$(field Multi-Arch)'"
[ "$(field Priority)" = optional ] || fail "Priority is '$(field Priority)'"
field Depends | grep -q '\blibc6\b' || fail "Depends does not name libc6: '$(field Depends)'"

dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $NF }' | sort >"$work/contents.txt"
{
  for program in "${programs[@]}"; do
    echo "./usr/bin/$program"
    echo "./usr/share/man/man1/$program.1.gz"
  done
  echo ./usr/share/man/man5/murv.5.gz
  printf './usr/share/doc/murv/%s\n' changelog.gz copyright
  printf './usr/lib/cmake/murv/%s\n' murvConfig.cmake murvConfigVersion.cmake murvTargets.cmake \
    murvTargets-release.cmake murv_merge.cmake murv_merge_explain.cmake murv_merge_paths.cmake murv_merge_step.cmake
} | sort >"$work/expected-contents.txt"
diff "$work/expected-contents.txt" "$work/contents.txt" || fail "the package holds other files than expected"

root="$work/root"
dpkg-deb -x "$deb" "$root"
for program in "${programs[@]}"; do
  gzip -dc "$root/usr/share/man/man1/$program.1.gz" >"$work/packaged-page"
  check_page "$work/packaged-page" "$program.1" package
done
gzip -dc "$root/usr/share/man/man5/murv.5.gz" >"$work/packaged-page"
check_page "$work/packaged-page" murv.5 package

# The copyright file: machine-readable, and its licence text is LICENSE's.
copyright="$root/usr/share/doc/murv/copyright"
head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file does not declare the machine-readable format"
grep -qx "Copyright: $(sed -n 's/^Copyright (c) //p' "$source_dir/LICENSE")" "$copyright" ||
  fail "the copyright file does not carry LICENSE's copyright line"
awk 'seen { sub(/^ /, ""); if ($0 == ".") $0 = ""; print } /^License: Expat$/ { n++; if (n == 2) seen = 1 }' "$copyright" \
  >"$work/copyright-licence.txt"
sed -n '/^Permission is hereby granted/,$p' "$source_dir/LICENSE" | cmp - "$work/copyright-licence.txt" ||
  fail "the licence text in the copyright file is not LICENSE's"

# The changelog: Debian's format, its latest entry the package's version by
# its maintainer, compressed without name and time stamp.
changelog_gz="$root/usr/share/doc/murv/changelog.gz"
gzip -dc "$changelog_gz" >"$work/changelog"
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$version" ] ||
  fail "the changelog's latest version is not $version"
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Maintainer)" = "$maintainer" ] ||
  fail "the changelog's latest entry is not by the package's maintainer"
gzip -9nc "$work/changelog" | cmp - "$changelog_gz" || fail "changelog.gz is not compressed with gzip -9n"

# The hardening that Debian's build flags give, and no .comment section.
murv_elf="$root/usr/bin/murv"
readelf -hW "$murv_elf" | grep -q 'Type: *DYN' || fail "the packaged murv is not a position-independent executable"
readelf -lW "$murv_elf" | grep -q GNU_RELRO || fail "the packaged murv has no RELRO segment"
readelf -dW "$murv_elf" | grep -qE 'BIND_NOW|FLAGS_1.*NOW' || fail "the packaged murv is not linked with -z now"
readelf -sW --dyn-syms "$murv_elf" >"$work/symbols.txt"
grep -q '__stack_chk_fail' "$work/symbols.txt" || fail "the packaged murv has no stack protector"
grep -qE '__[a-z_]+_chk' "$work/symbols.txt" || fail "the packaged murv calls no fortified routine"
readelf -SW "$murv_elf" >"$work/sections.txt"
! grep -qF '.comment' "$work/sections.txt" || fail "the packaged murv keeps its .comment section"
echo "package test: the packaged murv is hardened and stripped of .comment"

check_runs_examples "$murv_elf" package

# The same files from `cmake --install` under a prefix, pages and changelog
# left uncompressed.
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix"
for program in "${programs[@]}"; do
  [ -x "$prefix/bin/$program" ] || fail "cmake --install put no bin/$program"
  check_page "$prefix/share/man/man1/$program.1" "$program.1" install
done
check_page "$prefix/share/man/man5/murv.5" murv.5 install
cmp "$prefix/share/doc/murv/copyright" "$copyright" || fail "cmake --install put another copyright file"
cmp "$prefix/share/doc/murv/changelog" "$work/changelog" || fail "cmake --install put another changelog"
for file in murvConfig.cmake murvConfigVersion.cmake; do
  [ -f "$prefix/lib/cmake/murv/$file" ] || fail "cmake --install put no lib/cmake/murv/$file"
done
check_runs_examples "$prefix/bin/murv" install

echo "package test: passed"
