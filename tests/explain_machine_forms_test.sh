#!/usr/bin/env bash
# murv-explain's machine forms, read back by other programs: the JSON form
# by Python's json module, checked against the shape GCC 12 writes, and the
# SARIF form by the SARIF Multitool's validator (the npm package
# @microsoft/sarif-multitool), which checks the SARIF 2.1.0 schema and
# SARIF's own rules. The validator prints its findings and exits 0 either
# way, so its output is read: any error or warning fails the test.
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
write_case clean '%%min max\nlong max(long a, long b);\n' '\tx = max(a, b);\n'
write_case headers '%%  sqr  cube\nb\n%%sqr, cube\nb\n%%wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww next\nb\n%%a\\x1bb;\n' \
  'cube next\n'
write_case input '%%min max\nm\n%%sqr\ns\n' 'xmax = max(a, b)\n\xe4\xb8\xadx\\0y\n'
write_case uses '%%f\ncalls g and f\n%%g\ng body\n%%h\nh calls f\n' 'f\n'
write_case fatal '%%f;\nb\n' 'f\n'
write_case library '%%\nbody\n%%f\n  %%g\n%%f h\nb\n%%long ipow(long b)\nb\n%%is_prmie\nb\n' 'f is_prime\n'
write_case "odd name: 100%" '%%f\n\xe2\x80\x8bb\n' 'f \xf8\x88\x80\x80\x80 \xe2\x80\x8b\xe4\xb8\xadf\n'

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
echo "SARIF: ${#sarif_files[@]} reports valid, no finding"
