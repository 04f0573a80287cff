#!/usr/bin/env bash
# The Windows package: `cpack -G ZIP` in the windows preset's build tree
# gives a ZIP that holds murv.exe, the manual page as text, the README, the
# licence (when the source has one) and the examples. Its murv.exe needs no
# DLL of the compiler's, and run under Wine on the examples as the README
# shows, it writes examples/program.expected with CR LF line ends and prints
# the banner and "Success." with CR LF.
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
expected_files=(README.md examples/mathlib.murv examples/program.c murv.exe murv.txt)
[ -f "$source_dir/LICENSE" ] && expected_files+=(LICENSE)
for file in "${expected_files[@]}"; do
  [ -f "$package/$file" ] || fail "$file is missing from the package"
done
cmp -s "$package/README.md" "$source_dir/README.md" || fail "the packaged README.md differs from the source's"

# Only Windows' own DLLs, the ones every Windows system has (and so does
# every Wine prefix): the C and C++ runtimes of the compiler are linked in.
dlls=$(x86_64-w64-mingw32-objdump -p "$package/murv.exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
[ -n "$dlls" ] || fail "objdump found no DLL that murv.exe imports"
for dll in $dlls; do
  [ -f "$WINEPREFIX/drive_c/windows/system32/${dll,,}" ] || fail "murv.exe needs $dll, which Windows does not have"
done

# The manual page as text: Windows line ends throughout, no escape sequence
# or overstrike left, and the page's NAME section.
grep -q $'^NAME\r$' "$package/murv.txt" || fail "murv.txt has no NAME line ending in CR LF"
if tr -d '\r' <"$package/murv.txt" | cmp -s - "$package/murv.txt"; then fail "murv.txt has no CR LF line ends"; fi
if grep -q -P '[\x08\x1b]|[^\r]$' "$package/murv.txt"; then fail "murv.txt holds a backspace, an escape or a line without CR"; fi
echo "windows package test: the ZIP holds ${expected_files[*]}"

# The README's Windows example, from the unpacked folder.
(cd "$package" && wine murv.exe 'examples\mathlib.murv' 'examples\program.c' program.c >"$work/stdout.txt")
sed 's/$/\r/' "$source_dir/examples/program.expected" | cmp - "$package/program.c" ||
  fail "program.c is not examples/program.expected with CR LF line ends"
printf '\r\nMURV v1.0 (Quorlimbex) - the murv authors\r\nSuccess.\r\n' | cmp - "$work/stdout.txt" ||
  fail "murv.exe printed something else than the banner and Success. with CR LF"
echo "windows package test: the packaged murv.exe gives examples/program.expected with CR LF line ends"
