#!/usr/bin/env bash
# murv in another project's build: installs murv into a scratch prefix (then
# moves the prefix, as the package must not care where it lies) and builds
# tests/consumer with murv brought in by find_package, add_subdirectory
# (with make) and FetchContent. Each time it checks that murv_merge() makes
# the merged program, stays quiet, remakes it when the library, the input or
# murv changes and only then, and that a failing murv fails the build, shows
# murv's messages, leaves the output as it was and fails again next time;
# and that murv's tests, install rules and package stay out of the project
# unless it asks for them. An output that is a source (the CMake example of
# docs/build-systems.md built in-source, or reached through links) is
# refused at configure time, or by the build step when links change later,
# and no source changes. murv_merge(... EXPLAIN) shows murv-explain's
# warnings, and only them, and WARNINGS_AS_ERRORS fails on them. What a
# step killed midway leaves is replaced by the next run and removed by
# `clean`, and two steps on one output at once leave one whole output. The
# Makefile rule of docs/build-systems.md builds with MURV set and with murv
# found on the PATH, and says that murv is not found without it; its
# pipeline builds, and fails naming murv when murv fails or is missing.
#
# Needs cmake, ninja, make, g++ and a C compiler.
set -euo pipefail

source_dir="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() {
  echo "consumer test: $*" >&2
  exit 1
}

# ---- murv installed as a CMake package --------------------------------------
cmake -S "$source_dir" -B "$work/murv-build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$work/murv-build" >/dev/null
cmake --install "$work/murv-build" --prefix "$work/staging" >/dev/null
mv "$work/staging" "$work/prefix"
package_dir="$work/prefix/lib/cmake/murv"
for file in murvConfig.cmake murvConfigVersion.cmake; do
  [ -f "$package_dir/$file" ] || fail "cmake --install put no lib/cmake/murv/$file"
done
if grep -rlF -e "$work" -e "$source_dir" "$package_dir"; then
  fail "the installed CMake package names paths of the machine that built it"
fi
echo "consumer test: the CMake package is installed, with no absolute paths"

# A library that murv refuses: more names than its table holds.
too_many_names() {
  local i
  for ((i = 0; i <= 1600; i++)); do echo "%name$i"; done
}

stamp() { stat -c %y "$1"; }

# Builds the consumer, which must succeed; the build's messages go to $log.
build_ok() {
  cmake --build "$build" >"$log" 2>&1 || { cat "$log" >&2; fail "$way: the build failed"; }
}

merge_ran() { grep -qF "murv: generated/main.c" "$log"; }

# murv_merge's step writes through a temporary file beside the output; none
# may stay there. (Its lock, .<name>.murv-lock, stays until `clean`.)
no_temporaries() {
  local left
  left=$(find "$1" -maxdepth 1 -name '.*.murv-tmp')
  [ -z "$left" ] || fail "murv_merge left its temporary file behind: $left"
}

# The consumer's sources as they were copied: murv_merge must never change them.
sources_intact() {
  cmp -s "$1/main.c" "$source_dir/tests/consumer/main.c" ||
    fail "$2: the consumer's main.c was changed or removed"
  cmp -s "$1/lib/text.murv" "$source_dir/tests/consumer/lib/text.murv" ||
    fail "$2: the consumer's lib/text.murv was changed or removed"
}

# way generator also_touch [configure option...]: also_touch is one more
# file whose change must remake the output ("" for none).
check_consumer() {
  way=$1
  local generator=$2 also_touch=$3
  shift 3
  local dir="$work/$way"
  local src="$dir/src"
  build="$dir/build"
  log="$dir/build.log"
  output="$build/generated/main.c"
  local library="$src/lib/text.murv"
  mkdir -p "$dir"
  cp -R "$source_dir/tests/consumer" "$src"

  cmake -S "$src" -B "$build" -G "$generator" "$@" >"$dir/configure.log" 2>&1 ||
    { cat "$dir/configure.log" >&2; fail "$way: configuring the consumer failed"; }

  build_ok
  [ -f "$output" ] || fail "$way: murv_merge made no $output"
  merge_ran || fail "$way: the build did not say it ran murv"
  if grep -qE 'MURV v|Success\.' "$log"; then
    cat "$log" >&2
    fail "$way: the build shows murv's messages although murv succeeded"
  fi
  [ "$("$build/merged_program")" = "$(printf 'MERGED BY MURV\n3 words')" ] ||
    fail "$way: the merged program prints something else"
  (cd "$build" && ctest --output-on-failure >"$dir/ctest.log" 2>&1) ||
    { cat "$dir/ctest.log" >&2; fail "$way: the consumer's test failed"; }
  grep -q '100% tests passed, 0 tests failed out of 1$' "$dir/ctest.log" ||
    { cat "$dir/ctest.log" >&2; fail "$way: ctest ran other tests than the consumer's one"; }
  [ ! -e "$build/CPackConfig.cmake" ] || fail "$way: murv's CPack settings reached the consumer"
  cmake --install "$build" --prefix "$dir/installed" >/dev/null
  [ -z "$(find "$dir/installed" -type f 2>/dev/null)" ] || fail "$way: murv's install rules reached the consumer"

  local before
  before=$(stamp "$output")
  build_ok
  ! merge_ran || fail "$way: a build with nothing changed ran murv again"
  [ "$(stamp "$output")" = "$before" ] || fail "$way: a build with nothing changed rewrote the output"

  for changed in "$library" "$src/main.c" $also_touch; do
    sleep 0.01
    touch "$changed"
    build_ok
    merge_ran || fail "$way: touching $changed did not make murv run again"
    [ "$(stamp "$output")" != "$before" ] || fail "$way: touching $changed left the output as it was"
    before=$(stamp "$output")
  done

  # murv fails: the build fails and shows why, the output stays as the last
  # good run left it, nothing else is left behind, and the next build fails
  # again instead of finding the output up to date.
  cp "$library" "$dir/text.murv.good"
  cp "$output" "$dir/main.c.good"
  too_many_names >"$library"
  local attempt
  for attempt in first second; do
    if cmake --build "$build" >"$log" 2>&1; then
      fail "$way: the $attempt build with a library murv refuses succeeded"
    fi
    grep -qF "Too many names in library:$library" "$log" ||
      { cat "$log" >&2; fail "$way: the failed build does not show murv's message"; }
    cmp -s "$output" "$dir/main.c.good" && [ "$(stamp "$output")" = "$before" ] ||
      fail "$way: a failed murv changed $output"
    no_temporaries "$(dirname "$output")"
  done
  rm "$library"
  if cmake --build "$build" >"$log" 2>&1; then
    fail "$way: the build with the library missing succeeded"
  fi
  [ "$(stamp "$output")" = "$before" ] || fail "$way: the build with the library missing changed $output"
  cp "$dir/text.murv.good" "$library"
  build_ok
  merge_ran || fail "$way: the library put back, the build did not run murv"
  [ "$(stamp "$output")" != "$before" ] || fail "$way: the library put back, the build left $output as it was"
  no_temporaries "$(dirname "$output")"

  # What a step killed midway leaves, a partly written temporary file: the
  # next run replaces it, and `clean` removes it and the lock.
  local temporary
  temporary="$(dirname "$output")/.$(basename "$output").murv-tmp"
  printf 'partly written by a step that was killed\n' >"$temporary"
  touch "$library"
  build_ok
  cmp -s "$output" "$dir/main.c.good" || fail "$way: after a killed step, the next run made another output"
  no_temporaries "$(dirname "$output")"
  printf 'partly written by a step that was killed\n' >"$temporary"
  cmake --build "$build" --target clean >"$log" 2>&1 || { cat "$log" >&2; fail "$way: clean failed"; }
  local left
  left=$(find "$(dirname "$output")" -maxdepth 1 \( -name "$(basename "$output")" -o -name '.*.murv-*' \))
  [ -z "$left" ] || fail "$way: clean left murv_merge's files behind: $left"
  echo "consumer test: $way: murv_merge builds, rebuilds only on changes, fails cleanly, cleans up after a killed step"
}

check_consumer package Ninja "$work/prefix/bin/murv" -DMURV_CONSUMER_WAY=package "-DCMAKE_PREFIX_PATH=$work/prefix"
check_consumer subdirectory "Unix Makefiles" "$work/subdirectory/build/murv/murv" -DMURV_CONSUMER_WAY=subdirectory "-DMURV_SOURCE_DIR=$source_dir"
tar -C "$source_dir" --exclude='./build*' --exclude=./.git -czf "$work/murv.tar.gz" .
check_consumer fetchcontent Ninja "$work/fetchcontent/build/_deps/murv-build/murv" -DMURV_CONSUMER_WAY=fetchcontent "-DMURV_ARCHIVE=$work/murv.tar.gz"

# ---- An output that is a source ------------------------------------------------
# docs/build-systems.md's example, murv_merge(main.c LIBRARY lib/text.murv INPUT main.c),
# configured in-source (cmake -S src -B src) makes the output the input;
# named lib/text.murv it is the library. murv would refuse to write it, the
# build tools see a rule that makes its own source, and a wrapper that
# cleans up after murv deletes the source. murv_merge refuses it when the
# project is configured, naming both paths, and no source changes.
refused_at_configure() {
  local case=$1 dir=$2 build=$3 expected=$4
  shift 4
  if cmake -S "$dir/src" -B "$build" "$@" >"$dir/configure.log" 2>&1; then
    fail "$case: configuring accepted a murv_merge() output that is a source"
  fi
  # CMake wraps its error messages: read the log as one line.
  tr '\n' ' ' <"$dir/configure.log" | tr -s ' ' | grep -qF "$expected" ||
    { cat "$dir/configure.log" >&2; fail "$case: configuring did not say \"$expected\""; }
  sources_intact "$dir/src" "$case"
}

in_source_case=0
for way in package subdirectory; do
  for generator in Ninja "Unix Makefiles"; do
    for output in main.c lib/text.murv; do
      in_source_case=$((in_source_case + 1))
      dir="$work/in-source-$in_source_case"
      mkdir -p "$dir"
      cp -R "$source_dir/tests/consumer" "$dir/src"
      role=input
      [ "$output" = main.c ] || role=library
      refused_at_configure "in-source, $way, $generator, output $output" "$dir" "$dir/src" \
        "murv_merge($output): the output $dir/src/$output is the $role $dir/src/$output" \
        -G "$generator" "-DMURV_CONSUMER_OUTPUT=$output" "-DMURV_CONSUMER_WAY=$way" \
        "-DCMAKE_PREFIX_PATH=$work/prefix" "-DMURV_SOURCE_DIR=$source_dir"
    done
  done
done
# Out of source, with a directory of the build tree a link into the sources.
dir="$work/linked-directory"
mkdir -p "$dir/build"
cp -R "$source_dir/tests/consumer" "$dir/src"
ln -s ../src "$dir/build/generated"
refused_at_configure "a linked directory" "$dir" "$dir/build" \
  "the output $dir/build/generated/main.c is the input $dir/src/main.c" \
  -G Ninja -DMURV_CONSUMER_WAY=package "-DCMAKE_PREFIX_PATH=$work/prefix"
echo "consumer test: an output that is the input or the library is refused at configure time, sources untouched"

# Links changed after configuring. A directory of the build tree replaced by
# a link into the sources: the build step refuses and writes nothing. An
# output replaced by a hard link to the input: murv's result is renamed over
# it, so the input keeps its bytes and the output is a file of its own.
dir="$work/changed-links"
build="$dir/build"
log="$dir/build.log"
way="changed links"
mkdir -p "$dir"
cp -R "$source_dir/tests/consumer" "$dir/src"
cmake -S "$dir/src" -B "$build" -G Ninja -DMURV_CONSUMER_WAY=package "-DCMAKE_PREFIX_PATH=$work/prefix" \
  >"$dir/configure.log" 2>&1 || { cat "$dir/configure.log" >&2; fail "$way: configuring the consumer failed"; }
build_ok
cp "$build/generated/main.c" "$dir/merged.good"

ln -f "$dir/src/main.c" "$build/generated/main.c"
touch "$dir/src/lib/text.murv"
build_ok
sources_intact "$dir/src" "$way, hard link"
cmp -s "$build/generated/main.c" "$dir/merged.good" || fail "$way: the output is not murv's result after a hard link"
[ "$(stat -c %i "$build/generated/main.c")" != "$(stat -c %i "$dir/src/main.c")" ] ||
  fail "$way: the output still shares its file with the input"
no_temporaries "$build/generated"

rm -r "$build/generated"
ln -s ../src "$build/generated"
touch "$dir/src/lib/text.murv"
if cmake --build "$build" >"$log" 2>&1; then
  fail "$way: the build wrote through a link from the build tree into the sources"
fi
tr '\n' ' ' <"$log" | tr -s ' ' | grep -qF "the output $build/generated/main.c is now $dir/src/main.c" ||
  { cat "$log" >&2; fail "$way: the failed build does not say that the output is the input"; }
sources_intact "$dir/src" "$way, linked directory"
no_temporaries "$dir/src"
echo "consumer test: links changed after configuring: the build step writes no source"

# ---- murv-explain in the build step ----------------------------------------------
# murv_merge(... EXPLAIN) with the real murv-explain: quiet on a clean pair;
# a library with a warning (a block that no name of main.c selects) shows
# the warning as a compiler's, without the notes and the closing count, and
# the output is made; with WARNINGS_AS_ERRORS the same build fails and makes
# no output.
check_explain() {
  local options=$1
  dir="$work/explain-${options//;/-}"
  build="$dir/build"
  log="$dir/build.log"
  way="explain ($options)"
  output="$build/generated/main.c"
  mkdir -p "$dir"
  cp -R "$source_dir/tests/consumer" "$dir/src"
  cmake -S "$dir/src" -B "$build" -G Ninja -DMURV_CONSUMER_WAY=package "-DCMAKE_PREFIX_PATH=$work/prefix" \
    "-DMURV_CONSUMER_EXPLAIN=$options" >"$dir/configure.log" 2>&1 ||
    { cat "$dir/configure.log" >&2; fail "$way: configuring the consumer failed"; }
  build_ok
  merge_ran || fail "$way: the build did not run murv"
  if grep -qE 'warning|note:|blocks selected' "$log"; then
    cat "$log" >&2
    fail "$way: a clean library and input gave the build more than murv's line"
  fi
  cp "$output" "$dir/merged.good"
  printf '%%unused, other\n' >>"$dir/src/lib/text.murv"
  local warning_line="$dir/src/lib/text.murv:19:2: warning: .*'unused,'"
  # WARNINGS_AS_ERRORS runs murv-explain with -Werror: the warning is an error.
  [ "$options" = EXPLAIN ] || warning_line="$dir/src/lib/text.murv:19:2: error: .*'unused,' .*\[-Werror=name-separator\]"
  if [ "$options" = EXPLAIN ]; then
    build_ok
    cmp -s "$output" "$dir/merged.good" || fail "$way: the output is not murv's after a warning"
  else
    if cmake --build "$build" >"$log" 2>&1; then
      fail "$way: the build with a warning succeeded"
    fi
    grep -qF "WARNINGS_AS_ERRORS" "$log" || { cat "$log" >&2; fail "$way: the failed build does not say why"; }
    cmp -s "$output" "$dir/merged.good" || fail "$way: a warning made an error changed the output"
    no_temporaries "$build/generated"
    rm -rf "$build/generated"
    if cmake --build "$build" >"$log" 2>&1; then
      fail "$way: the build with a warning succeeded"
    fi
    [ ! -e "$output" ] || fail "$way: a warning made an error left an output"
  fi
  grep -qE "^$warning_line" "$log" || { cat "$log" >&2; fail "$way: the build does not show murv-explain's warning"; }
  if grep -qE 'note:|blocks selected' "$log"; then
    cat "$log" >&2
    fail "$way: the build shows murv-explain's notes or count"
  fi
  cmp -s "$dir/src/main.c" "$source_dir/tests/consumer/main.c" || fail "$way: the consumer's main.c was changed"
  echo "consumer test: $way: murv-explain's warnings in the build log, and only them"
}

check_explain EXPLAIN
check_explain "EXPLAIN;WARNINGS_AS_ERRORS"

# The step's reading of murv-explain's report, with stand-ins for
# murv-explain that print a report in GCC's form (source and caret lines
# under each diagnostic, characters that CMake lists treat specially) and
# end with a given status.
dir="$work/explain-report"
mkdir -p "$dir"
printf '%%max\nmax!\n' >"$dir/lib"
echo "max" >"$dir/in"
cat >"$dir/report" <<'REPORT'
lib:1:2: warning: header name 'sqr,' ends in ',' [-Wheader-comma]
    1 | %sqr, cube; [x] \
      |  ^~~~
lib:3: note: block selected by 'max'
in:6:20: note: 'max' referenced here
    6 |     long biggest = max(values[0], values[1]);
      |                    ^~~
in:9:1: warning: a second one [-Wsecond]
    9 | a;b;;c [ unbalanced
      | ^
1 of 2 blocks selected, 2 warnings
REPORT
cat >"$dir/expected" <<'REPORT'
lib:1:2: warning: header name 'sqr,' ends in ',' [-Wheader-comma]
    1 | %sqr, cube; [x] \
      |  ^~~~
in:9:1: warning: a second one [-Wsecond]
    9 | a;b;;c [ unbalanced
      | ^
REPORT
cat >"$dir/stand-in" <<STANDIN
#!/bin/sh
echo "\$@" >"$dir/arguments"
cat "$dir/report"
[ "\$STAND_IN_STATUS" != 2 ] || echo "murv-explain: error: \$1: unreadable" >&2
exit "\$STAND_IN_STATUS"
STANDIN
chmod +x "$dir/stand-in"
# status, then -D settings; the step's messages go to $dir/messages.
run_step() {
  local status=$1
  shift
  rm -rf "$dir/out"
  STAND_IN_STATUS=$status cmake "-DMURV=$work/prefix/bin/murv" "-DLIBRARY=$dir/lib" "-DINPUT=$dir/in" \
    "-DOUTPUT=$dir/out/merged" "-DEXPLAIN=$dir/stand-in" "$@" -P "$work/prefix/lib/cmake/murv/murv_merge_step.cmake" \
    >"$dir/messages" 2>&1
}
# As a compiler's, murv-explain's status is 0 with warnings alone: they are
# shown, and the step goes on.
run_step 0 || { cat "$dir/messages" >&2; fail "explain report: warnings failed the step"; }
cmp -s "$dir/messages" "$dir/expected" ||
  { diff "$dir/expected" "$dir/messages" >&2; fail "explain report: the warnings shown are not the report's warnings"; }
[ -f "$dir/out/merged" ] || fail "explain report: warnings kept the output from being made"
! grep -q -e -Werror "$dir/arguments" || fail "explain report: the step passed -Werror without WARNINGS_AS_ERRORS"
# Status 1 is errors: they fail the step, shown, whether asked for or not.
if run_step 1; then fail "explain report: murv-explain's status 1 (errors) did not fail the step"; fi
grep -qF "$(head -1 "$dir/expected")" "$dir/messages" ||
  { cat "$dir/messages" >&2; fail "explain report: the failed step does not show the errors"; }
[ ! -e "$dir/out/merged" ] || fail "explain report: errors let the output be made"
if run_step 1 -DWARNINGS_AS_ERRORS=ON; then fail "explain report: WARNINGS_AS_ERRORS let warnings pass"; fi
[ ! -e "$dir/out/merged" ] || fail "explain report: WARNINGS_AS_ERRORS let the output be made"
grep -q -e -Werror "$dir/arguments" || fail "explain report: WARNINGS_AS_ERRORS did not pass -Werror"
grep -qF "WARNINGS_AS_ERRORS" "$dir/messages" || { cat "$dir/messages" >&2; fail "explain report: the step does not say why"; }
# A clean report (notes and the count) shows nothing.
cp "$dir/report" "$dir/report.warnings"
printf 'lib:3: note: block selected by '"'max'"'\nin:1:1: note: '"'max'"' referenced here\n1 of 1 blocks selected, 0 warnings\n' >"$dir/report"
run_step 0 || { cat "$dir/messages" >&2; fail "explain report: a clean report failed the step"; }
[ ! -s "$dir/messages" ] || { cat "$dir/messages" >&2; fail "explain report: a clean report showed messages"; }
cp "$dir/report.warnings" "$dir/report"
no_temporaries "$dir/out"
if run_step 2; then fail "explain report: murv-explain's status 2 did not fail the step"; fi
grep -qF "murv-explain: error: $dir/lib: unreadable" "$dir/messages" ||
  { cat "$dir/messages" >&2; fail "explain report: the failed step does not show murv-explain's error"; }
[ ! -e "$dir/out/merged" ] || fail "explain report: murv-explain's failure let the output be made"
echo "consumer test: murv-explain's report: warnings with their lines shown, notes and count dropped, status obeyed"

# The step's hidden files, with a stand-in for murv that writes its output
# in two halves, opening it twice as murv does, a while apart. A step
# killed between them (the signal sent to its whole process group, as a
# terminal's Ctrl-C is) leaves its temporary file; the next run replaces it. Two steps on one
# output at once take turns, so the output is one run's whole output: were
# they to write the temporary file together, the second would delete the
# first's file and the first rename the second's half-written one.
dir="$work/step-files"
mkdir -p "$dir"
printf '%%max\nmax!\n' >"$dir/lib"
echo "max" >"$dir/in"
cat >"$dir/slow-murv" <<'STANDIN'
#!/bin/sh
printf 'first half\n' >"$3"
sleep "$SLOW_MURV_PAUSE"
printf 'second half\n' >>"$3"
STANDIN
chmod +x "$dir/slow-murv"
printf 'first half\nsecond half\n' >"$dir/expected"
temporary="$dir/out/.merged.murv-tmp"
start_step() {
  SLOW_MURV_PAUSE=$1 setsid cmake "-DMURV=$dir/slow-murv" "-DLIBRARY=$dir/lib" "-DINPUT=$dir/in" \
    "-DOUTPUT=$dir/out/merged" -P "$work/prefix/lib/cmake/murv/murv_merge_step.cmake" >>"$dir/messages" 2>&1 &
}
start_step 30
killed=$!
for ((tries = 0; tries < 100; tries++)); do
  [ ! -s "$temporary" ] || break
  sleep 0.1
done
kill -TERM -- "-$killed"
wait "$killed" && fail "step files: the step killed midway succeeded"
[ -s "$temporary" ] || fail "step files: the step killed midway left no temporary file to replace"
[ ! -e "$dir/out/merged" ] || fail "step files: the step killed midway made an output"
start_step 1
first=$!
sleep 0.3
start_step 1
second=$!
wait "$first" || { cat "$dir/messages" >&2; fail "step files: the first of two steps at once failed"; }
wait "$second" || { cat "$dir/messages" >&2; fail "step files: the second of two steps at once failed"; }
cmp -s "$dir/out/merged" "$dir/expected" ||
  fail "step files: two steps at once left an output that is not one run's whole output: $(cat "$dir/out/merged")"
no_temporaries "$dir/out"
echo "consumer test: a killed step's temporary file is replaced by the next; two steps at once leave one whole output"

# docs/build-systems.md's Makefile rule, with the installed murv named by MURV, and
# found on the PATH. way, then the command that runs make in the directory.
check_make() {
  local way=$1
  shift
  local dir="$work/$way"
  local output="$dir/build/main.c" library="$dir/lib/text.murv" log="$dir/make.log"
  cp -R "$source_dir/tests/consumer" "$dir"
  local run_make=("$@" -C "$dir")
  "${run_make[@]}" >"$log" 2>&1 || { cat "$log" >&2; fail "$way: the build failed"; }
  if grep -qE 'MURV v|Success\.' "$log"; then
    cat "$log" >&2
    fail "$way: the build shows murv's messages although murv succeeded"
  fi
  [ "$("$dir/build/program")" = "$(printf 'MERGED BY MURV\n3 words')" ] || fail "$way: the merged program prints something else"
  local before
  before=$(stamp "$output")
  "${run_make[@]}" >"$log" 2>&1 || { cat "$log" >&2; fail "$way: the second build failed"; }
  [ "$(stamp "$output")" = "$before" ] || fail "$way: a build with nothing changed rewrote the output"
  local changed
  for changed in "$library" "$work/prefix/bin/murv"; do
    sleep 0.01
    touch "$changed"
    "${run_make[@]}" >"$log" 2>&1 || { cat "$log" >&2; fail "$way: the build after touching $changed failed"; }
    [ "$(stamp "$output")" != "$before" ] || fail "$way: touching $changed left the output as it was"
    before=$(stamp "$output")
  done
  too_many_names >"$library"
  local attempt
  for attempt in first second; do
    if "${run_make[@]}" >"$log" 2>&1; then
      fail "$way: the $attempt build with a library murv refuses succeeded"
    fi
    grep -qF "Too many names in library:lib/text.murv" "$log" ||
      { cat "$log" >&2; fail "$way: the failed build does not show murv's message"; }
    [ ! -e "$output" ] || fail "$way: a failed murv left build/main.c behind"
  done
  echo "consumer test: $way: the Makefile rule builds, rebuilds only on changes, fails cleanly"
}
check_make make make "MURV=$work/prefix/bin/murv"
check_make make-path env "PATH=$work/prefix/bin:$PATH" make

# The PATH without murv: its directories that hold none.
path_without_murv=""
IFS=: read -ra path_dirs <<<"$PATH"
for path_dir in "${path_dirs[@]}"; do
  [ -x "$path_dir/murv" ] || path_without_murv="${path_without_murv:+$path_without_murv:}$path_dir"
done

# Without murv, make stops saying so, not that it has no rule to make it.
# way, then make's settings.
check_make_without_murv() {
  local way=$1
  shift
  local dir="$work/$way" log="$work/$way/make.log"
  cp -R "$source_dir/tests/consumer" "$dir"
  if env "PATH=$path_without_murv" make -C "$dir" "$@" >"$log" 2>&1; then
    fail "$way: the build without murv succeeded"
  fi
  grep -qF "murv not found: " "$log" && ! grep -qF "No rule to make target" "$log" ||
    { cat "$log" >&2; fail "$way: the build without murv does not say that murv is missing"; }
  [ ! -e "$dir/build/main.c" ] || fail "$way: the build without murv left build/main.c behind"
}
check_make_without_murv make-no-murv
check_make_without_murv make-wrong-murv "MURV=$work/prefix/bin/no-such-murv"
echo "consumer test: without murv, the Makefile rule says that murv is not found"

# docs/build-systems.md's pipeline, tests/consumer/pipeline.sh: murv's output straight
# into the compiler. When murv fails, or is not on the PATH, the build fails
# with the compiler's #error naming murv and then murv's messages, not with
# the compiler's complaints about a truncated program.
dir="$work/pipeline"
cp -R "$source_dir/tests/consumer" "$dir"
log="$dir/pipeline.log"
(cd "$dir" && env "PATH=$work/prefix/bin:$PATH" bash pipeline.sh) >"$log" 2>&1 ||
  { cat "$log" >&2; fail "pipeline: the build failed"; }
[ ! -s "$log" ] || { cat "$log" >&2; fail "pipeline: the build printed something although murv succeeded"; }
[ "$("$dir/build/program")" = "$(printf 'MERGED BY MURV\n3 words')" ] || fail "pipeline: the merged program prints something else"
# case, then the PATH, then what the log shows of murv's failure.
check_pipeline_failure() {
  local case=$1 path=$2 shown=$3
  rm -rf "$dir/build"
  if (cd "$dir" && env "PATH=$path" bash pipeline.sh) >"$log" 2>&1; then
    fail "pipeline, $case: the build succeeded"
  fi
  grep -qF "#error murv failed: its messages follow" "$log" && grep -qF "$shown" "$log" ||
    { cat "$log" >&2; fail "pipeline, $case: the failed build does not name murv and show why it failed"; }
  ! grep -qF "undefined reference" "$log" || { cat "$log" >&2; fail "pipeline, $case: the compiler went on to link"; }
  [ ! -e "$dir/build/program" ] || fail "pipeline, $case: a failed murv left a program"
}
cp "$dir/lib/text.murv" "$dir/text.murv.good"
too_many_names >"$dir/lib/text.murv"
check_pipeline_failure "murv fails" "$work/prefix/bin:$PATH" "Too many names in library:lib/text.murv"
cp "$dir/text.murv.good" "$dir/lib/text.murv"
check_pipeline_failure "no murv" "$path_without_murv" "murv: command not found"
echo "consumer test: the pipeline builds, and a failed or missing murv fails it naming murv"

# A project that asks for murv's tests and install rules gets them, but
# still not murv's package settings.
asks="$work/asks"
mkdir -p "$asks"
cp -R "$source_dir/tests/consumer" "$asks/src"
cmake -S "$asks/src" -B "$asks/build" -G Ninja -DMURV_CONSUMER_WAY=subdirectory "-DMURV_SOURCE_DIR=$source_dir" \
  -DMURV_BUILD_TESTS=ON -DMURV_INSTALL=ON >"$asks/configure.log" 2>&1 ||
  { cat "$asks/configure.log" >&2; fail "asks: configuring the consumer failed"; }
ninja -C "$asks/build" -t targets all >"$asks/targets.txt"
grep -q '^murv_unit_tests:' "$asks/targets.txt" ||
  fail "asks: MURV_BUILD_TESTS=ON did not bring murv's tests"
[ ! -e "$asks/build/CPackConfig.cmake" ] || fail "asks: murv's CPack settings reached the consumer"
# murv-lsp too where the build has it (nlohmann/json found): every program
# is installed.
asked_programs=(murv murv-explain)
grep -q '^murv-lsp:' "$asks/targets.txt" && asked_programs+=(murv-lsp)
cmake --build "$asks/build" --target "${asked_programs[@]}" >/dev/null
cmake --install "$asks/build" --prefix "$asks/installed" >/dev/null
for file in bin/murv bin/murv-explain lib/cmake/murv/murvConfig.cmake share/man/man1/murv.1; do
  [ -f "$asks/installed/$file" ] || fail "asks: MURV_INSTALL=ON did not install $file"
done
echo "consumer test: a project that asks for murv's tests and install rules gets them"
echo "consumer test: passed"
