#!/usr/bin/env bash
# The Windows package: `cpack -G ZIP` in the windows preset's build tree
# gives a ZIP that holds murv.exe, murv-explain.exe and murv-lsp.exe, their manual pages as
# text, a README of its own, the licence and the examples. The programs need
# no DLL of the compiler's. The README has CR LF line ends, no word of
# building or installing on Linux, and names only files the folder holds.
# Run under Wine on the examples as that README shows, murv.exe writes
# examples/program.expected with CR LF line ends and prints the banner and
# "Success." with CR LF, and murv-explain.exe prints the README's report
# with CR LF.
#
# Needs the windows preset built (cmake --workflow --preset windows), wine,
# unzip and the MinGW-w64 binutils. Runs in $WINEPREFIX, by default the wine
# preset's prefix under build-wine/.
set -euo pipefail

source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
build_dir="${1:-$source_dir/build-windows}"
export WINEPREFIX="${WINEPREFIX:-$source_dir/build-wine/wine-prefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() {
  echo "windows package test: $*" >&2
  exit 1
}

(cd "$build_dir" && cpack -G ZIP >/dev/null)
zips=("$build_dir"/murv-*-win64.zip)
[ ${#zips[@]} -eq 1 ] && [ -f "${zips[0]}" ] || fail "expected one murv-*-win64.zip in $build_dir"
unzip -q "${zips[0]}" -d "$work"
package="$work/$(basename "${zips[0]}" .zip)"
expected_files=(LICENSE README.txt examples/mathlib.murv examples/program.c murv.exe murv.txt murv-explain.exe
  murv-explain.txt murv.5.txt murv-lsp.exe murv-lsp.txt)
for file in "${expected_files[@]}"; do
  [ -f "$package/$file" ] || fail "$file is missing from the package"
done
# The files in the folder: those expected and no others.
(cd "$package" && find . -type f | sed 's|^\./||' | sort) >"$work/files.txt"
printf '%s\n' "${expected_files[@]}" | sort | diff - "$work/files.txt" || fail "the package holds other files than expected"

# The README: Windows line ends, Windows' own terms, the project's version.
readme="$package/README.txt"
if grep -q -P '[^\r]$' "$readme"; then fail "README.txt has a line without CR"; fi
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
head -1 "$readme" | grep -qF "murv $version for Windows" || fail "README.txt does not begin with murv $version for Windows"
if grep -n -i -E 'apt-get|debian|linux|cmake|\.deb\b|/usr/|build/' "$readme"; then
  fail "README.txt speaks of building or installing on Linux"
fi

# Only Windows' own DLLs, the ones every Windows system has (and so does
# every Wine prefix): the C and C++ runtimes of the compiler are linked in.
for program in murv.exe murv-explain.exe; do
  dlls=$(x86_64-w64-mingw32-objdump -p "$package/$program" | sed -n 's/^[[:space:]]*DLL Name: //p')
  [ -n "$dlls" ] || fail "objdump found no DLL that $program imports"
  for dll in $dlls; do
    [ -f "$WINEPREFIX/drive_c/windows/system32/${dll,,}" ] || fail "$program needs $dll, which Windows does not have"
  done
done

# The manual pages as text: Windows line ends throughout, no escape
# sequence or overstrike left, the page's NAME section and its version.
for page in murv.txt murv-explain.txt murv.5.txt; do
  grep -q $'^NAME\r$' "$package/$page" || fail "$page has no NAME line ending in CR LF"
  if grep -q -P '[\x08\x1b]|[^\r]$' "$package/$page"; then fail "$page holds a backspace, an escape or a line without CR"; fi
  if grep -q '@PROJECT_VERSION@' "$package/$page"; then fail "$page shows no version"; fi
done
echo "windows package test: the ZIP holds ${expected_files[*]}"

# The README's Windows example, from the unpacked folder, as it shows it.
grep -qxF $'    murv.exe examples\\mathlib.murv examples\\program.c program.c\r' "$readme" ||
  fail "README.txt does not show the example's command"
(cd "$package" && wine murv.exe 'examples\mathlib.murv' 'examples\program.c' program.c >"$work/stdout.txt")
sed 's/$/\r/' "$source_dir/examples/program.expected" | cmp - "$package/program.c" ||
  fail "program.c is not examples/program.expected with CR LF line ends"
printf '\r\nMURV v1.0 (Quorlimbex) - the murv authors\r\nSuccess.\r\n' | cmp - "$work/stdout.txt" ||
  fail "murv.exe printed something else than the banner and Success. with CR LF"
echo "windows package test: the packaged murv.exe gives examples/program.expected with CR LF line ends"

# murv-explain's report on the same files, as the README shows it: the
# indented lines from the report's first, which names the library.
command=$'    murv-explain.exe examples\\mathlib.murv examples\\program.c\r'
grep -qxF "$command" "$readme" || fail "README.txt does not show murv-explain's command"
awk '/^    examples\\mathlib\.murv:[0-9]+: / && !done { inside = 1 }
  inside && !/^    / { inside = 0; done = 1 }
  inside { sub(/^    /, ""); print }' "$readme" >"$work/report.expected"
[ -s "$work/report.expected" ] || fail "README.txt shows no report of murv-explain on the examples"
(cd "$package" && wine murv-explain.exe 'examples\mathlib.murv' 'examples\program.c' >"$work/report.txt")
cmp "$work/report.expected" "$work/report.txt" || fail "murv-explain.exe printed another report than README.txt shows"
echo "windows package test: the packaged murv-explain.exe prints README.txt's report with CR LF line ends"

# Every file the README names is in the folder (program.c, the example's
# output, is there now too).
grep -o -E '[A-Za-z0-9_\\.-]+\.(exe|txt|murv|c)\b|\bLICENSE\b' "$readme" | sort -u >"$work/named.txt"
[ -s "$work/named.txt" ] || fail "README.txt names no file"
while read -r named; do
  [ -f "$package/${named//\\//}" ] || fail "README.txt names $named, which the package does not hold"
done <"$work/named.txt"
echo "windows package test: README.txt names only files the package holds"
