#!/usr/bin/env bash
# The documents a user reads stay true: every manual page renders without a
# warning, gives whatis/apropos a NAME line and shows the project's version
# and its date; every link between the documents leads somewhere;
# docs/benchmarks.md is the page the benchmark wrote (bench/benchmarks.md.in
# and a table, no text of its own); and every block of every document
# (README.md, CONTRIBUTING.md, docs/*.md and the .EX blocks of the manual
# pages) is either run here, as a reader would run it, or said to be left
# out and why.
#
# The test copies the tracked sources, builds murv there as the README does
# (tests left out), installs it with the README's own command into a home
# of its own, and then, block by block:
#   - runs each command that takes seconds, in the directory the document
#     means, and compares what it prints with what the document shows, byte
#     for byte: the quick start's output, murv-explain on the examples, the
#     usage text, the trace build's lines, the build log of murv_merge with
#     EXPLAIN (the scratch path shown as the document's /home/me/proj);
#   - builds the CMake example with find_package against the installed murv,
#     the pipeline into the compiler and the scripts that keep murv's
#     messages aside, on files laid out as the documents say, and checks
#     that the scripts fail when murv does;
#   - compares a block that stands for a file with that file
#     (examples/program.expected, tests/consumer/Makefile, and the pipeline
#     with tests/consumer/pipeline.sh, which the consumer test runs too),
#     and the example library shown in several documents with one another;
#   - checks the README's point about #include lines: its block compiles with
#     -Werror, and without its #include line it does not.
# It leaves out, and says so as it goes (see `treatment` below):
#   - package installs (apt-get): they need root and the network;
#   - the quick start's and the manual page's builds with tests, and
#     `cmake --workflow --preset test`: a minute or more; .ci/run runs them
#     as typed (check_quick_start, check_tests);
#   - the Debian package (tests/package_test.sh), the FetchContent and make
#     ways into a project (tests/consumer_test.sh), the Windows build and ZIP
#     under Wine (tests/windows/package_test.sh), the cross builds under
#     qemu (.ci/run check_s390x, check_i686) and the full benchmark
#     (minutes, and the whole machine);
#   - murv-explain's reports on the files of docs/troubleshooting.md and the
#     manual page's warnings: the explain tests hold those files and
#     compare the reports (ExplainEndToEnd.TheTroubleshootingPageShowsTheRealReports);
#   - Mermaid drawings, forms with placeholders and commands that stand for
#     the reader's own files.
# A block that no row of `treatment` knows fails the test: a new command in
# a document is run here, or the table says why not.
#
# Needs man (man-db), groff, python3, cmake, ninja or make, and cc.
set -euo pipefail

source_dir="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() {
  echo "docs test: $*" >&2
  exit 1
}

# ---- Manual pages ----------------------------------------------------------------
# The project's version, from project() in CMakeLists.txt.
version=$(sed -n 's/^project(murv VERSION \([0-9.]*\) .*/\1/p' "$source_dir/CMakeLists.txt")
[ -n "$version" ] || fail "no project(murv VERSION ...) line in CMakeLists.txt"
cmake -DSOURCE_DIR="$source_dir" -DVERSION="$version" -P "$source_dir/tests/manual_pages_check.cmake" >/dev/null ||
  fail "the manual pages do not name murv $version and the date of their last change"

# Every manual page in docs/: one per program, and the library format.
for page in "$source_dir"/docs/*.1 "$source_dir"/docs/*.5; do
  name="$(basename "$page")"
  name="${name%.*}"
  file="docs/$(basename "$page")"
  if ! MANWIDTH=80 man --warnings -l "$page" >/dev/null 2>"$work/warnings.txt"; then
    cat "$work/warnings.txt" >&2
    fail "man cannot render $file"
  fi
  if [ -s "$work/warnings.txt" ]; then
    cat "$work/warnings.txt" >&2
    fail "$file renders with warnings"
  fi
  groff -man -ww -z "$page" 2>>"$work/warnings.txt"
  if [ -s "$work/warnings.txt" ]; then
    cat "$work/warnings.txt" >&2
    fail "$file renders with warnings under groff"
  fi
  lexgrog "$page" | grep -q "\"$name - " || fail "$file has no NAME line for whatis"
  # Read from docs/ as it is, the page shows the project's version and its
  # date (tests/manual_pages_check.cmake holds them to project() and to the
  # page's last commit).
  MANWIDTH=80 man -l "$page" 2>/dev/null | tail -1 >"$work/footer.txt"
  grep -qE "^murv $version +[0-9]{4}-[0-9]{2}-[0-9]{2} +" "$work/footer.txt" ||
    fail "man -l $file does not show murv $version and a date: $(cat "$work/footer.txt")"
  echo "docs test: $file renders without warnings"
done

# ---- The documents' blocks and links -------------------------------------------------
# Every fenced block of the Markdown documents and every .EX block of the
# manual pages (its roff escapes undone) into a file of its own; the index
# gives each one's number, document, line and first line. Every relative
# link of the Markdown documents must lead to a file, and an anchor to a
# heading of it.
mkdir -p "$work/blocks"
(cd "$source_dir" && python3 - "$work/blocks" README.md CONTRIBUTING.md docs/*.md docs/*.1 docs/*.5) >"$work/index.tsv" <<'EOF' ||
import os, re, sys

out = sys.argv[1]
count = 0
problems = []

def slug(heading):
    # The anchor the forge gives a heading.
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return text.replace(" ", "-")

def anchors(path):
    found = set()
    inside = False
    for line in open(path, encoding="utf-8"):
        if line.startswith("```"):
            inside = not inside
        elif not inside and line.startswith("#"):
            found.add(slug(line.lstrip("#")))
    return found

def unroff(line):
    for escape, text in (("\\fB", ""), ("\\fI", ""), ("\\fR", ""), ("\\fP", ""), ("\\-", "-"), ("\\&", ""), ("\\e", "\\")):
        line = line.replace(escape, text)
    return line

def emit(document, line_number, lines):
    global count
    count += 1
    with open(os.path.join(out, f"{count}.txt"), "w", encoding="utf-8", newline="") as block:
        block.write("".join(line + "\n" for line in lines))
    first = lines[0].replace("\t", " ") if lines else ""
    print(f"{count}\t{document}\t{line_number}\t{first}")

for document in sys.argv[2:]:
    lines = open(document, encoding="utf-8").read().split("\n")
    if document.endswith(".md"):
        at = 0
        while at < len(lines):
            if lines[at].startswith("```"):
                end = at + 1
                while not lines[end].startswith("```"):
                    end += 1
                emit(document, at + 2, lines[at + 1:end])
                at = end + 1
                continue
            for target in re.findall(r"\]\(([^)\s]+)\)", lines[at]):
                if re.match(r"[a-z]+:", target):
                    continue
                path, _, anchor = target.partition("#")
                resolved = os.path.normpath(os.path.join(os.path.dirname(document), path)) if path else document
                if not os.path.exists(resolved):
                    problems.append(f"{document}:{at + 1}: the link to {target} leads to no file")
                elif anchor and (not resolved.endswith(".md") or anchor not in anchors(resolved)):
                    problems.append(f"{document}:{at + 1}: the link to {target} leads to no heading")
            at += 1
    else:
        at = 0
        while at < len(lines):
            if lines[at] == ".EX":
                end = at + 1
                while lines[end] != ".EE":
                    end += 1
                emit(document, at + 2, [unroff(line) for line in lines[at + 1:end]])
                at = end
            at += 1

for problem in problems:
    print(problem, file=sys.stderr)
sys.exit(1 if problems else 0)
EOF
  fail "some links of the documents lead nowhere"
echo "docs test: every link between the documents leads to a file and heading"

# docs/benchmarks.md is what the benchmark writes: bench/benchmarks.md.in
# with its markers filled in by a full run, the table among them.
awk '/^## Results$/ { exit } { print }' "$source_dir/bench/benchmarks.md.in" >"$work/bench-template.md"
awk '/^## Results$/ { exit } { print }' "$source_dir/docs/benchmarks.md" >"$work/bench-page.md"
same_text=yes
cmp -s "$work/bench-template.md" "$work/bench-page.md" || same_text=no
[ "$same_text" = yes ] || fail "docs/benchmarks.md is not bench/benchmarks.md.in as bench/run.py writes it: edit the template and run the benchmark"
if grep -q '@[A-Z]*@' "$source_dir/docs/benchmarks.md" ||
  ! grep -q '^| measured | murv | compared with | ratio | target | |$' "$source_dir/docs/benchmarks.md" ||
  ! grep -q '^Targets: [0-9]* met, [0-9]* not met, [0-9]* not measured\.$' "$source_dir/docs/benchmarks.md"; then
  fail "docs/benchmarks.md holds no table that bench/run.py wrote"
fi
echo "docs test: docs/benchmarks.md is the page bench/run.py writes"

# The contents of the block of `document` whose first line is `first`.
block_of() {  # document first
  local id
  id=$(awk -F '\t' -v d="$1" -v f="$2" '$2 == d && $4 == f { print $1; exit }' "$work/index.tsv")
  [ -n "$id" ] || fail "$1 shows no block beginning with '$2'"
  echo "$work/blocks/$id.txt"
}

# ---- Set up as a reader would ----------------------------------------------------
# The tracked sources (or, outside git, the tree without its builds), murv
# built as the quick start builds it but without its tests, and installed
# by the README's command into a home of the test's own; from here on
# `murv` and `murv-explain` are the installed ones, found on the PATH.
src="$work/src"
mkdir -p "$src"
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$source_dir" && git ls-files -z | xargs -0 cp --parents -t "$src")
else
  (cd "$source_dir" && tar --exclude='./build*' --exclude=./.git -cf - .) | tar -C "$src" -xf -
fi
(cd "$src" && cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >"$work/configure.log" 2>&1 &&
  cmake --build build --parallel "$(nproc)" >"$work/build.log" 2>&1) ||
  { cat "$work/configure.log" "$work/build.log" >&2; fail "murv does not build as the README says"; }
export HOME="$work/home"
mkdir -p "$HOME"
install_block=$(block_of README.md 'cmake --install build --prefix ~/.local')
(cd "$src" && bash -e "$install_block") >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "the README's install command fails"; }
export PATH="$HOME/.local/bin:$PATH"
unset MANPATH NINJA_STATUS

# The files that the scripts of the documents name: the README's example
# library as lib/math.lib, an input that refers to max as src/calc.in (and
# src/report.in, for murv(1)'s loop), and build/.
math_library=$(block_of README.md '; math helpers, one block per group')
calc="$work/calc-template"
mkdir -p "$calc/lib" "$calc/src" "$calc/build"
cp "$math_library" "$calc/lib/math.lib"
echo 'x = max(a, b)' >"$calc/src/calc.in"
echo 'y = sqr(x)' >"$calc/src/report.in"
murv "$calc/lib/math.lib" "$calc/src/calc.in" "$work/calc.out" >/dev/null

# ---- How each block is checked -----------------------------------------------------
# By its document and first line; the first row that matches decides.
treatment() {  # document first_line
  case "$1|$2" in
    *"|apt-get install "*) echo "left-out it installs packages, as root and from the network" ;;
    *"|flowchart "*) echo "left-out a Mermaid drawing, which the forge renders" ;;
    README.md"|murv <library> <file.in> <file.out>") echo synopsis-murv ;;
    README.md"|cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build build "*) echo quick-start ;;
    README.md"|") echo quick-start-messages ;;
    README.md"|static inline long min(long a, long b)"*) echo same-file examples/program.expected ;;
    *"|cmake --workflow --preset test") echo "left-out builds and runs every test (a minute or more): .ci/run check_tests" ;;
    README.md"|cmake --install build --prefix ~/.local") echo installed ;;
    *"|murv lib/math.lib src/calc.in build/calc.out >build/calc.log || "*) echo calc-script ;;
    *"|murv-explain -Werror lib/math.lib src/calc.in "*) echo calc-script ;;
    docs/murv.1"|#!/bin/sh") echo calc-script ;;
    *"|; math helpers, one block per group") echo math-library ;;
    *"|%greet") echo include-point ;;
    *"|\$ murv-explain examples/mathlib.murv examples/program.c") echo session ;;
    *"|find_package(murv 1.0 REQUIRED)") echo cmake-project ;;
    docs/build-systems.md"|murv_merge(main.c LIBRARY lib/text.murv INPUT main.c EXPLAIN)") echo cmake-explain ;;
    docs/build-systems.md"|[1/3] murv: main.c") echo cmake-explain-log ;;
    docs/build-systems.md"|include(FetchContent)") echo "left-out needs murv's repository: tests/consumer_test.sh brings murv in by FetchContent from an archive" ;;
    docs/build-systems.md"|# Merges lib/text.murv into main.c"*) echo same-file tests/consumer/Makefile ;;
    docs/build-systems.md"|mkdir -p build") echo pipeline ;;
    CONTRIBUTING.md"|cmake --preset trace && cmake --build --preset trace") echo trace-build ;;
    CONTRIBUTING.md"|") echo trace-output ;;
    CONTRIBUTING.md"|cmake -S . -B build-native "*) echo "left-out a cross build, tested under qemu (minutes): .ci/run check_s390x, check_i686" ;;
    *"|cd build && cpack -G DEB && cd ..") echo "left-out installs the package: tests/package_test.sh makes and checks it" ;;
    CONTRIBUTING.md"|cmake -S . -B build -DCMAKE_BUILD_TYPE=Release \"-DMURV_PACKAGE_MAINTAINER="*) echo maintainer ;;
    docs/benchmarks.md"|bench/run.py"* | docs/benchmarks.md"|MURV_BENCH_"*) echo "left-out the full benchmark takes minutes and the whole machine" ;;
    docs/editors.md"|"*) echo "left-out an editor's settings, in the editor's own files: tests/lsp_neovim_test.sh, tests/lsp_vim_test.sh and tests/lsp_client_test.sh drive murv-lsp as Neovim, Vim and VS Code's protocol library do" ;;
    docs/windows.md"|murv.exe "*) echo "left-out runs on Windows: tests/windows/package_test.sh runs it under Wine" ;;
    docs/troubleshooting.md"|murv-explain lib.murv prog.c") echo "left-out stands for the reader's own files" ;;
    docs/troubleshooting.md"|murv-explain [options] [--] <library> <file.in>") echo synopsis-explain ;;
    docs/troubleshooting.md"|\$ murv-explain lib.murv prog.c" | docs/troubleshooting.md"|%"?)
      echo "left-to ExplainEndToEnd.TheTroubleshootingPageShowsTheRealReports (the page gives its files in prose; the test holds them)" ;;
    docs/murv.1"|MURV v1.0 (Quorlimbex) - the murv authors") echo banner-line ;;
    docs/murv.1"|Usage: MURV <library> <file.in> <file.out>") echo usage ;;
    docs/murv.1"|x = max(a, b)") echo "session-file prog.in" ;;
    docs/murv.1"|\$ murv math.lib prog.in prog.out") echo session-with-files ;;
    docs/murv.1"|min(a, b) = a < b ? a : b" | docs/murv.5"|min(a, b) = a < b ? a : b") echo calc-output ;;
    docs/murv.1"|cmake -S . -B build -DCMAKE_BUILD_TYPE=Release"*)
      echo "left-out a build with tests (a minute or more): .ci/run check_quick_start builds so" ;;
    docs/murv-explain.1"|%min max" | docs/murv-explain.1"|long xmax = max(a, b);") echo "session-file" ;;
    docs/murv-explain.1"|\$ murv-explain lib.murv prog.c") echo session-with-files ;;
    docs/murv-explain.1"|%"* | docs/murv-explain.1"|a<zero byte> max(x)" | docs/murv-explain.1"|<EF BB BF>%"*)
      echo "left-to the explain tests (a warning's case, told in prose: ExplainEndToEnd's report cases hold them)" ;;
    docs/murv-explain.1"|fix-it:\"lib.murv\":{3:2-3:10}:\"is_prime\"")
      echo "left-to ExplainEndToEnd.TheFixItsInEachForm (the page's own cases, told in prose)" ;;
    docs/murv-explain.1"|murv-explain -fdiagnostics-generate-patch lib.murv prog.c | patch -p0")
      echo "left-to tests/explain_machine_forms_test.sh, which applies the patch with patch -p0 and git apply -p0" ;;
    docs/murv-explain.1"|file:line:column: warning: "* | docs/murv-explain.1"|prog.c:1:13: warning: "*"... "* | \
      docs/murv-explain.1"|lib.murv:3:2: warning: "*"... "* | \
      docs/murv-explain.1"|S of B blocks selected, W warnings" | docs/murv.5"|; preamble: notes for readers, never copied" | \
      docs/murv-explain.1"|murv-explain: note: unrecognized command-line option '-Wno-name' "*)
      echo "left-out a form with placeholders" ;;
    *) echo unknown ;;
  esac
}

# The files laid out for the next session: the blocks just before it.
session_files=()

# Whether the blocks after block `id` of `document` are further files and
# then a session that reads them.
feeds_a_session() {  # id document
  local next=$(($1 + 1)) document first
  while IFS=$'\t' read -r document first; do
    [ "$document" = "$2" ] || return 1
    case "$(treatment "$document" "$first")" in
      session-with-files) return 0 ;;
      session-file | math-library) next=$((next + 1)) ;;
      *) return 1 ;;
    esac
  done < <(awk -F '\t' -v n="$next" '$1 >= n { print $2 "\t" $4 }' "$work/index.tsv")
  return 1
}

same_bytes() {  # expected actual what
  cmp -s "$1" "$2" || { diff "$1" "$2" >&2 || true; fail "$3"; }
}

checked=0
left=0
while IFS=$'\t' read -r id document line first; do
  block="$work/blocks/$id.txt"
  where="$document:$line"
  treatment_line=$(treatment "$document" "$first")
  check=${treatment_line%% *}
  argument=${treatment_line#"$check"}
  argument=${argument# }
  if [ "$check" = session-file ] && ! feeds_a_session "$id" "$document"; then
    # Only a block that the command after it reads is a session's file.
    check=left-to
    argument="the explain tests (a text of a case of its own, told in prose)"
  fi
  case "$check" in
    left-out)
      echo "docs test: $where: left out: $argument"
      left=$((left + 1))
      continue
      ;;
    left-to)
      echo "docs test: $where: left to $argument"
      left=$((left + 1))
      continue
      ;;
    synopsis-murv)
      (murv || true) | sed -n 's/^Usage: MURV /murv /p' >"$work/expected"
      same_bytes "$work/expected" "$block" "$where: the synopsis is not murv's usage line"
      ;;
    synopsis-explain)
      sed -n '1s/^Usage: //p' <(murv-explain --help) >"$work/expected"
      head -1 "$block" | cmp -s - "$work/expected" || fail "$where: the synopsis is not murv-explain's usage line"
      tail -n +2 "$block" | while read -r command; do
        $command >/dev/null || fail "$where: '$command' fails"
      done
      ;;
    quick-start)
      # The builds are the test's own, above; the rest of the line runs as given.
      rest=$(sed 's/^.* && cmake --build build --parallel "$(nproc)" && //' "$block")
      (cd "$src" && bash -c "$rest") >"$work/quick-start.out" 2>&1 || fail "$where: '$rest' fails"
      ;;
    quick-start-messages)
      head -3 "$work/quick-start.out" | cmp -s - "$block" || fail "$where: the quick start's murv prints other messages"
      ;;
    same-file)
      same_bytes "$source_dir/$argument" "$block" "$where: the block is not $argument"
      if [ "$argument" = examples/program.expected ]; then
        tail -n +4 "$work/quick-start.out" | cmp -s - "$block" || fail "$where: the quick start's cat shows another file"
      fi
      ;;
    installed)
      for file in bin/murv bin/murv-explain share/man/man1/murv.1 share/man/man1/murv-explain.1 share/man/man5/murv.5; do
        [ -f "$HOME/.local/$file" ] || fail "$where: the install puts no ~/.local/$file"
      done
      for page in murv "5 murv" murv-explain; do
        # shellcheck disable=SC2086
        man -w $page | grep -q "^$HOME/.local/" || fail "$where: with ~/.local/bin on the PATH, man $page is not the installed page"
      done
      ;;
    calc-script)
      # Runs as given on the files it names, then once more without its input:
      # the script must fail then.
      dir="$work/calc-$id"
      cp -R "$calc" "$dir"
      (cd "$dir" && bash -e "$block") >"$work/script.out" 2>&1 || { cat "$work/script.out" >&2; fail "$where: the script fails"; }
      same_bytes "$work/calc.out" "$dir/build/calc.out" "$where: build/calc.out is not murv's output"
      rm -rf "$dir" && cp -R "$calc" "$dir" && rm "$dir/src/calc.in"
      if (cd "$dir" && bash -e "$block") >"$work/script.out" 2>&1; then fail "$where: the script succeeds without its input"; fi
      ;;
    math-library)
      session_files+=("$block")
      same_bytes "$math_library" "$block" "$where: the example library differs from the README's"
      murv-explain "$calc/lib/math.lib" "$calc/src/calc.in" >/dev/null || fail "$where: murv-explain warns about the example library"
      ;;
    calc-output)
      same_bytes "$work/calc.out" "$block" "$where: the output shown is not murv's on the example library and 'x = max(a, b)'"
      ;;
    include-point)
      # The block as shown compiles with -Werror where the program includes
      # <stdio.h> below it; without its own #include line it does not.
      dir="$work/include-$id"
      mkdir -p "$dir"
      printf '#include <stdio.h>\n\nint main(void) {\n    greet();\n    return 0;\n}\n' >"$dir/main.c"
      cp "$block" "$dir/lib.murv"
      grep -v '^#include' "$block" >"$dir/bare.murv"
      (cd "$dir" && murv lib.murv main.c merged.c >/dev/null && cc -Werror -o program merged.c && ./program >out.txt) ||
        fail "$where: the block does not compile with -Werror once merged"
      [ "$(cat "$dir/out.txt")" = hello ] || fail "$where: the merged program does not print hello"
      (cd "$dir" && murv bare.murv main.c bare.c >/dev/null)
      if cc -Werror -o "$dir/bare" "$dir/bare.c" 2>/dev/null; then
        fail "$where: without its #include line the block still compiles with -Werror: the README's point is wrong"
      fi
      ;;
    session)
      command=${first#\$ }
      (cd "$src" && bash -c "$command") >"$work/session.out" || true
      tail -n +2 "$block" | cmp -s - "$work/session.out" ||
        { tail -n +2 "$block" | diff - "$work/session.out" >&2 || true; fail "$where: '$command' prints something else"; }
      ;;
    session-file)
      session_files+=("$block")
      ;;
    session-with-files)
      # The blocks just before it are the files its command names, in order.
      command=${first#\$ }
      read -r -a words <<<"$command"
      session_dir="$work/session-$id"
      mkdir -p "$session_dir"
      [ "${#session_files[@]}" -ge 2 ] || fail "$where: no files shown before the command"
      cp "${session_files[-2]}" "$session_dir/${words[1]}"
      cp "${session_files[-1]}" "$session_dir/${words[2]}"
      session_files=()
      (cd "$session_dir" && bash -c "$command") >"$work/session.out" || true
      tail -n +2 "$block" | cmp -s - "$work/session.out" ||
        { tail -n +2 "$block" | diff - "$work/session.out" >&2 || true; fail "$where: '$command' prints something else"; }
      ;;
    banner-line)
      (murv || true) | sed -n 2p | cmp -s - "$block" || fail "$where: the banner is not murv's"
      ;;
    usage)
      (murv || true) | tail -n +4 | cmp -s - "$block" || fail "$where: the usage text is not murv's"
      ;;
    cmake-project | cmake-explain)
      # The block as the project's CMakeLists.txt (EXPLAIN: its murv_merge
      # line in the place of the plain one), with tests/consumer's library and
      # main.c, built with Ninja against the installed murv.
      dir="$work/proj-$id"
      mkdir -p "$dir"
      cp -R "$source_dir/tests/consumer/lib" "$source_dir/tests/consumer/main.c" "$dir/"
      printf 'cmake_minimum_required(VERSION 3.25)\nproject(proj C)\n\n' >"$dir/CMakeLists.txt"
      project_block=$(block_of README.md 'find_package(murv 1.0 REQUIRED)')
      if [ "$check" = cmake-explain ]; then
        # The library gets the header line the document speaks of, at line 19.
        printf '%%unused, other\n' >>"$dir/lib/text.murv"
        [ "$(wc -l <"$dir/lib/text.murv")" -eq 19 ] || fail "$where: tests/consumer/lib/text.murv no longer has 18 lines"
        sed "s/^murv_merge(.*/$(sed 's/[\/&]/\\&/g' "$block")/" "$project_block" >>"$dir/CMakeLists.txt"
      else
        cat "$block" >>"$dir/CMakeLists.txt"
      fi
      (cd "$dir" && cmake -S . -B build -G Ninja "-DCMAKE_PREFIX_PATH=$HOME/.local" >configure.log 2>&1) ||
        { cat "$dir/configure.log" >&2; fail "$where: the project does not configure"; }
      (cd "$dir" && cmake --build build >"$work/proj-build.log" 2>&1) ||
        { cat "$work/proj-build.log" >&2; fail "$where: the project does not build"; }
      [ "$("$dir/build/program")" = "$(printf 'MERGED BY MURV\n3 words')" ] || fail "$where: the program prints something else"
      sed "s|$dir|/home/me/proj|g" "$work/proj-build.log" >"$work/explain-build.log"
      ;;
    cmake-explain-log)
      same_bytes "$block" "$work/explain-build.log" "$where: the build log is not the one murv_merge(... EXPLAIN) gives"
      ;;
    pipeline)
      same_bytes "$source_dir/tests/consumer/pipeline.sh" "$block" "$where: the block is not tests/consumer/pipeline.sh"
      dir="$work/pipeline-$id"
      cp -R "$source_dir/tests/consumer" "$dir"
      (cd "$dir" && bash -e "$block") >/dev/null 2>&1 || fail "$where: the pipeline fails"
      [ "$("$dir/build/program")" = "$(printf 'MERGED BY MURV\n3 words')" ] || fail "$where: the program prints something else"
      # A failed murv fails the pipeline and shows murv's messages.
      rm -rf "$dir" && cp -R "$source_dir/tests/consumer" "$dir" && rm "$dir/main.c"
      if (cd "$dir" && bash -e "$block") >"$work/pipeline.out" 2>&1; then fail "$where: the pipeline succeeds without main.c"; fi
      grep -q '^Error opening file:main.c' "$work/pipeline.out" || fail "$where: a failed murv's messages are not shown"
      grep -q '#error murv failed: its messages follow' "$work/pipeline.out" || fail "$where: the compiler does not name murv"
      ;;
    trace-build)
      (cd "$src" && bash -e "$block") >"$work/trace-build.log" 2>&1 ||
        { cat "$work/trace-build.log" >&2; fail "$where: the trace build fails"; }
      ;;
    trace-output)
      # On the README's example library and the input x = max(a, b).
      (cd "$calc" && "$src/build-trace/murv" lib/math.lib src/calc.in "$work/trace.out") >"$work/trace.txt"
      same_bytes "$block" "$work/trace.txt" "$where: the trace build prints something else"
      ;;
    maintainer)
      (cd "$src" && bash -e "$block") >/dev/null 2>&1 || fail "$where: configuring with a maintainer fails"
      grep -qx 'MURV_PACKAGE_MAINTAINER:STRING=Your Name <you@example.org>' "$src/build/CMakeCache.txt" ||
        fail "$where: the maintainer is not set"
      ;;
    *)
      fail "$where: no row of the docs test's table says how to check the block beginning '$first': run it there, or say why it is left out"
      ;;
  esac
  echo "docs test: $where: $check"
  checked=$((checked + 1))
done <"$work/index.tsv"
echo "docs test: passed: $checked blocks checked, $left left out as said above"
