#!/usr/bin/env bash
# murv-explain's machine forms, read back by other programs: the JSON form
# by Python's json module, checked against the shape GCC 12 writes, and the
# SARIF form by the SARIF Multitool's validator (the npm package
# @microsoft/sarif-multitool), which checks the SARIF 2.1.0 schema and
# SARIF's own rules. The validator prints its findings and exits 0 either
# way, so its output is read: any error or warning fails the test. The
# patch of the fix-its is applied by patch and by git apply.
#
#   explain_machine_forms_test.sh MURV_EXPLAIN TOOL_DIR
#
# The validator is installed into TOOL_DIR with npm when it is not there
# yet; without the registry the test fails, and says so.
set -euo pipefail

explain="$1"
tool_dir="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() {
  echo "machine forms test: $*" >&2
  exit 1
}

# Pairs of library and input that give every kind of warning and note.
# Each is read by relative names from its directory, and by absolute ones
# (as CMake passes them) from elsewhere.
write_case() {
  local dir="$work/$1"
  mkdir -p "$dir"
  printf '%b' "$2" >"$dir/lib.murv"
  printf '%b' "$3" >"$dir/prog.c"
}
mkdir -p "$work/elsewhere"
# $1: the case's directory; the rest, murv-explain's options.
explain_case() {
  local dir=$1
  shift
  if [ "$names" = relative ]; then
    (cd "$dir" && "$explain" "$@" lib.murv prog.c)
  else
    (cd "$work/elsewhere" && "$explain" "$@" "${dir%/}/lib.murv" "${dir%/}/prog.c")
  fi
}
write_case clean '%min max\nlong max(long a, long b);\n' '\tx = max(a, b);\n'
write_case headers '%  sqr  cube\nb\n%sqr, cube\nb\n%wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww next\nb\n%a\\x1bb;\n' \
  'cube next\n'
write_case input '%min max\nm\n%sqr\ns\n' 'xmax = max(a, b)\n\xe4\xb8\xadx\\0y\n'
write_case uses '%f\ncalls g and f\n%g\ng body\n%h\nh calls f\n' 'f\n'
write_case fatal '%f;\nb\n' 'f\n'
write_case library '%\nbody\n%f\n  %g\n%f h\nb\n%long ipow(long b)\nb\n%is_prmie\nb\n' 'f is_prime\n'
# Every fix-it, on lines that end in CR LF and a last line without a
# newline, and far enough apart for two hunks.
write_case fixes '\xef\xbb\xbf%sqr\nlong sqr(long x);\n%is_prmie\r\nint is_prime(int n) { return n > 1; }\r\n1\n2\n3\n4\n5\n6\n7\n%f\n  %g\ng body' \
  'is_prime(7); sqr(2); f;\n'
write_case "odd name: 100%" '%f\n\xe2\x80\x8bb\n' 'f \xf8\x88\x80\x80\x80 \xe2\x80\x8b\xe4\xb8\xadf\n'

# ---- JSON ----
for names in relative absolute; do
for dir in "$work"/*/; do
  [ "$dir" != "$work/elsewhere/" ] || continue
  for flags in "" "-Werror" "-fdiagnostics-column-unit=byte" "-Werror -fmax-errors=1 -Wno-such-thing"; do
    status=0
    # shellcheck disable=SC2086
    explain_case "$dir" -fdiagnostics-format=json $flags >"$dir/report.json" || status=$?
    [ "$status" -le 1 ] || fail "$dir with $flags: status $status"
    python3 - "$dir/report.json" "$status" "$flags" <<'PY' || fail "$dir with '$flags': the JSON is not GCC's shape"
import json, sys
path, status, flags = sys.argv[1], int(sys.argv[2]), sys.argv[3]
with open(path, "rb") as f:
    report = json.loads(f.read().decode("utf-8"))
assert isinstance(report, list), "an array of diagnostics"
warnings = 0
def check_position(position, byte_unit):
    # As GCC 12 writes every place: its three columns, all 0 for a line as
    # a whole.
    assert set(position) == {"file", "line", "column", "display-column", "byte-column"}, position
    assert position["column"] == (position["byte-column"] if byte_unit else position["display-column"])
    if position["byte-column"] == 0:
        assert position["display-column"] == 0, position
    else:
        assert position["display-column"] >= 1 and position["byte-column"] >= 1, position
def check(diagnostic, top):
    global warnings
    assert diagnostic["kind"] in ("warning", "error", "note"), diagnostic
    assert isinstance(diagnostic["message"], str) and diagnostic["message"]
    assert diagnostic["escape-source"] is False
    for location in diagnostic["locations"]:
        assert set(location) <= {"caret", "finish"} and "caret" in location, location
        for position in location.values():
            check_position(position, "byte" in flags)
    if diagnostic["kind"] != "note":
        warnings += 1
        prefix = "-Werror=" if "-Werror" in flags else "-W"
        assert diagnostic["kind"] == ("error" if "-Werror" in flags else "warning")
        assert diagnostic["option"].startswith(prefix), diagnostic["option"]
    else:
        assert "option" not in diagnostic
    # GCC 12's fix-its: the place of the first byte replaced and of the
    # byte after the last, on one line, and the new text.
    for fixit in diagnostic.get("fixits", []):
        assert set(fixit) == {"start", "next", "string"} and isinstance(fixit["string"], str), fixit
        for position in (fixit["start"], fixit["next"]):
            check_position(position, "byte" in flags)
        assert fixit["start"]["line"] == fixit["next"]["line"], fixit
        assert 1 <= fixit["start"]["byte-column"] <= fixit["next"]["byte-column"], fixit
    if top:
        assert diagnostic["column-origin"] == 1
        for child in diagnostic["children"]:
            assert child["kind"] == "note" and "children" not in child
            check(child, False)
for diagnostic in report:
    check(diagnostic, True)
# As GCC's, the status is 1 only with errors, which -Werror makes of
# warnings; -fmax-errors=1 ends the report at the first.
assert (warnings > 0 and "-Werror" in flags) == (status == 1), (warnings, status)
if "-fmax-errors=1" in flags:
    assert warnings <= 1, warnings
PY
  done
done
done
echo "JSON: every report parses and has GCC's shape"

# ---- SARIF ----
validator="$tool_dir/node_modules/.bin/sarif-multitool"
if [ ! -x "$validator" ]; then
  mkdir -p "$tool_dir"
  npm install --prefix "$tool_dir" --no-audit --no-fund @microsoft/sarif-multitool >"$work/npm.log" 2>&1 ||
    { cat "$work/npm.log" >&2; fail "cannot install @microsoft/sarif-multitool from the npm registry"; }
fi
# The package's install script, which npm may leave unrun, only marks the
# program executable.
find "$tool_dir/node_modules/@microsoft" -name Sarif.Multitool -type f -exec chmod u+x {} + 2>/dev/null || true
sarif_files=()
mkdir -p "$work/sarif"
for names in relative absolute; do
for dir in "$work"/*/; do
  [ "$dir" != "$work/elsewhere/" ] && [ "$dir" != "$work/sarif/" ] || continue
  for flags in "" "-Werror" "-Wno-such-thing"; do
    # The validator takes plain file names only.
    name="$work/sarif/report-${#sarif_files[@]}.sarif"
    # shellcheck disable=SC2086
    explain_case "$dir" -fdiagnostics-format=sarif $flags >"$name" || [ $? -eq 1 ] ||
      fail "$dir: murv-explain failed"
    python3 -c 'import json, sys; json.load(open(sys.argv[1], encoding="utf-8"))' "$name" ||
      fail "$name is no JSON"
    python3 - "$name" "$names" <<'PY' || fail "$name: its files are not named as SARIF names them"
import json, sys, urllib.parse, os
log = json.load(open(sys.argv[1], encoding="utf-8"))
run = log["runs"][0]
def locations(result):
    for location in result.get("locations", []):
        yield location["physicalLocation"]
    for location in result.get("relatedLocations", []):
        yield location["physicalLocation"]
    for fix in result.get("fixes", []):
        for change in fix["artifactChanges"]:
            yield change
for result in run["results"]:
    for physical in locations(result):
        artifact = physical["artifactLocation"]
        uri = artifact["uri"]
        if sys.argv[2] == "absolute":
            assert uri.startswith("file:///") and "uriBaseId" not in artifact, artifact
            path = urllib.parse.unquote(uri[len("file://"):])
        else:
            assert artifact["uriBaseId"] == "PWD" and not uri.startswith("/") and ":" not in uri, artifact
            base = run["originalUriBaseIds"]["PWD"]["uri"]
            assert base.startswith("file:///") and base.endswith("/"), base
            path = urllib.parse.unquote(base[len("file://"):] + uri)
        assert os.path.isfile(path), (uri, path)
PY
    sarif_files+=("$name")
  done
done
done
# The validator is a .NET program: without the ICU libraries it needs the
# invariant culture, which is all it uses.
DOTNET_SYSTEM_GLOBALIZATION_INVARIANT=1 "$validator" validate "${sarif_files[@]}" >"$work/validate.log" 2>&1 ||
  { cat "$work/validate.log" >&2; fail "the validator did not run"; }
if grep -E '(: (error|warning) [A-Z]+[0-9]+)|(^error)' "$work/validate.log" >&2; then
  fail "the validator finds fault with the SARIF"
fi
grep -q "${#sarif_files[@]} files scanned" "$work/validate.log" ||
  { cat "$work/validate.log" >&2; fail "the validator did not read every file"; }
grep -q '"fixes"' "${sarif_files[@]}" || fail "no SARIF report holds a fix"
echo "SARIF: ${#sarif_files[@]} reports valid, no finding"

# ---- The patch ----
# Applied to copies of the files by patch -p0 and by git apply -p0 (from
# the whole report, as a user pipes it), the two give the same bytes, and
# the files then need no fix-it.
# apply_patch TOOL DIR NAME: the report's patch applied in DIR by TOOL
# (patch or git), failing the test, as NAME, if the tool refuses it.
apply_patch() {
  if [ "$1" = patch ]; then
    (cd "$2" && patch -s -p0 <"$work/report.txt") || fail "$3: patch -p0 refuses the patch"
  else
    (cd "$2" && git apply -p0 "$work/report.txt") || fail "$3: git apply -p0 refuses the patch"
  fi
}
for dir in "$work"/*/; do
  case "$dir" in "$work/elsewhere/" | "$work/sarif/" | "$work"/patched*) continue ;; esac
  (cd "$dir" && "$explain" -fdiagnostics-generate-patch lib.murv prog.c >"$work/report.txt") || [ $? -eq 1 ] ||
    fail "$dir: murv-explain failed"
  for tool in patch git; do
    copy="$work/patched-$tool"
    rm -rf "$copy" && mkdir "$copy" && cp "$dir/lib.murv" "$dir/prog.c" "$copy/"
    grep -q '^--- ' "$work/report.txt" || continue
    apply_patch "$tool" "$copy" "$dir"
  done
  cmp "$work/patched-patch/lib.murv" "$work/patched-git/lib.murv" || fail "$dir: patch and git apply differ"
  cmp "$work/patched-patch/prog.c" "$dir/prog.c" || fail "$dir: the input was changed"
  fixits=$(cd "$work/patched-patch" && "$explain" -fdiagnostics-parseable-fixits lib.murv prog.c | grep -c '^fix-it:') ||
    true
  [ "$fixits" -eq 0 ] || fail "$dir: the patched files still need $fixits fix-its"
done
printf '%%sqr\nlong sqr(long x);\n%%is_prime\r\nint is_prime(int n) { return n > 1; }\r\n1\n2\n3\n4\n5\n6\n7\n%%f\n%%g\ng body' \
  >"$work/expected.murv"
(cd "$work/fixes" && "$explain" -fdiagnostics-generate-patch lib.murv prog.c >"$work/report.txt") || true
rm -rf "$work/patched-patch" && mkdir "$work/patched-patch" && cp "$work/fixes/lib.murv" "$work/patched-patch/"
apply_patch patch "$work/patched-patch" "the fixes case"
cmp "$work/patched-patch/lib.murv" "$work/expected.murv" || fail "the fixes case: the patched library is not the one meant"
[ "$(grep -c '^@@ ' "$work/report.txt")" -eq 2 ] || fail "the fixes case: not two hunks"
# A file named with a directory, a blank or a tab: both tools find it from
# where its name starts.
for name in "sub/lib.murv" "my dir/my lib.murv" $'tab\there/lib.murv'; do
  for tool in patch git; do
    rm -rf "$work/named" && mkdir -p "$work/named/${name%/*}"
    cp "$work/fixes/lib.murv" "$work/named/$name" && cp "$work/fixes/prog.c" "$work/named/"
    (cd "$work/named" && "$explain" -fdiagnostics-generate-patch "$name" prog.c >"$work/report.txt") || true
    apply_patch "$tool" "$work/named" "$name"
    cmp "$work/named/$name" "$work/expected.murv" || fail "$name: the patched library is not the one meant"
  done
done
echo "patch: applied by patch and git apply alike, every fix-it made"
