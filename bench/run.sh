#!/usr/bin/env bash
# murv's benchmark in one command: bench/run.sh
#
# Builds murv and the benchmark tools (Release) in build-bench/, generates
# the data from a seed under build-bench/bench-data/, then times, side by
# side in one run, with the files in the page cache, murv (run as a black
# box) against:
#   - the fair floor: cat doing murv's own I/O (the library read twice, the
#     input read twice, the output written), as one sh -c;
#   - the limit stand-in, murv_limit: the library and the input mapped and
#     written with one large write each, every input byte looked at once;
#   - grep -c -F -w -f names (in C.UTF-8; its count goes to a file, as with
#     its output on /dev/null grep stops at the first match);
#   - murv_literal, murv built with a search per name in every piece;
#   - murv itself with another library or on other text;
# for a C-like program text with four libraries (1600 names, 16 names, 1600
# names with a suffix the text never holds, 1600 names the text never refers
# to) and for hostile pairs of a library and an input. It also reads murv's
# peak resident memory for each of them and for growing inputs. Every time
# is the median of several runs, the commands taking turns; every ratio is
# murv's median time over the comparison's.
#
# Settings, all optional:
#   MURV_BENCH_QUICK=1     smaller inputs and 3 runs: a few minutes at most
#   MURV_BENCH_RUNS=N      runs per command (default 5, quick 3)
#   MURV_BENCH_TIMEOUT=S   longest a single run may take (default 60 s);
#                          a command that takes longer is stopped and its
#                          row says so
#   MURV_BENCH_SEED=N      the data's seed (default 42)
#   MURV_BENCH_BUILD=DIR   build directory (default build-bench)
#   MURV_BENCH_MARKDOWN=1  print the table in Markdown
#   MURV_BENCH_CHECKS=1    also print the internal checks
#   MURV_BENCH_TIMES=1     also print every run's time, to judge the noise
set -euo pipefail
cd "$(dirname "$0")/.."

quick=${MURV_BENCH_QUICK:-0}
[ "$quick" = 0 ] && quick=
build=${MURV_BENCH_BUILD:-build-bench}
seed=${MURV_BENCH_SEED:-42}
cap=${MURV_BENCH_TIMEOUT:-60}
markdown=${MURV_BENCH_MARKDOWN:-0}
checks=${MURV_BENCH_CHECKS:-0}
all_times=${MURV_BENCH_TIMES:-0}
if [ -n "$quick" ]; then
    runs=${MURV_BENCH_RUNS:-3}
    text_bytes=10000000
    hostile_bytes=1000000
    literal_bytes=1000000
    rss_sizes=(1000000 10000000 100000000)
else
    runs=${MURV_BENCH_RUNS:-5}
    text_bytes=100000000
    hostile_bytes=10000000
    literal_bytes=2000000
    rss_sizes=(10000000 100000000 1000000000)
fi
data="$build/bench-data"
out="$data/out"
hostile_kinds=(late_boundary late_boundary_run prefix_chain byte_run pair_run pathological)

say() { echo "$@" >&2; }

# Installs a missing Debian package when run as root; otherwise says what
# is missing and stops.
need_package() {  # package why
    command -v dpkg-query >/dev/null || return 0
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed' && return 0
    if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
        say "installing $1 ($2) ..."
        apt-get update >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$1" >/dev/null
    else
        say "bench/run.sh needs $1 ($2), which is not installed: apt-get install $1"
        exit 1
    fi
}
need_package time "/usr/bin/time, for peak memory"
need_package libbenchmark-dev "Google Benchmark, to build bench/"
[ -x /usr/bin/time ] || { say "bench/run.sh needs /usr/bin/time: apt-get install time"; exit 1; }

say "building murv and the benchmark tools in $build/ ..."
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMURV_BUILD_BENCHMARKS=ON -DBUILD_TESTING=OFF &&
    cmake --build "$build" -j "$(nproc)"; } >"$log" 2>&1; then
    cat "$log" >&2
    say "bench/run.sh: the build failed"
    exit 1
fi
murv="$build/murv"
literal="$build/bench/murv_literal"
limit="$build/bench/murv_limit"
generator="$build/bench/murv_bench_data"

# Data is made again only when the seed, the size or the generator changed.
generate() {  # text|hostile bytes -> prints the directory
    local directory="$data/$1-$2"
    local stamp
    stamp="$seed $2 $(cksum <"$generator")"
    if [ "$(cat "$directory/stamp" 2>/dev/null)" != "$stamp" ]; then
        say "generating $1 data of $(size_text "$2") (seed $seed) in $directory/ ..."
        rm -rf "$directory"
        mkdir -p "$directory"
        "$generator" "$1" "$seed" "$2" "$directory"
        echo "$stamp" >"$directory/stamp"
    fi
    echo "$directory"
}
size_text() { awk -v b="$1" 'BEGIN { if (b >= 1e9) printf "%g GB", b / 1e9; else if (b >= 1e6) printf "%g MB", b / 1e6; else printf "%g KB", b / 1e3 }'; }

text=$(generate text "$text_bytes")
hostile=$(generate hostile "$hostile_bytes")
declare -A rss_text
for size in "${rss_sizes[@]}"; do rss_text[$size]=$(generate text "$size"); done
head -c "$literal_bytes" "$text/input.c" >"$text/input_prefix.c"
rm -rf "$out"
mkdir -p "$out"

# ---- The commands --------------------------------------------------------
# Each takes a library (or grep's list of names), an input and an output,
# and runs under the time cap; timeout's exit status 124 means it was
# stopped.
run_murv() { timeout "$cap" "$murv" "$1" "$2" "$3" >/dev/null; }
run_literal() { timeout "$cap" "$literal" "$1" "$2" "$3" >/dev/null; }
# shellcheck disable=SC2016 # $1 to $3 are the inner sh's own arguments
run_floor() { timeout "$cap" sh -c 'cat "$1" >"$3"; cat "$2" >>"$3"; cat "$2" "$1" >/dev/null' floor "$1" "$2" "$3"; }
run_limit() { timeout "$cap" "$limit" "$1" "$2" "$3"; }
# No line matching is no failure for grep.
run_grep() {
    local status=0
    LC_ALL=C.UTF-8 timeout "$cap" grep -c -F -w -f "$1" "$2" >"$3" || status=$?
    [ "$status" = 1 ] && status=0
    return "$status"
}

declare -a order=()
declare -A spec=() times=() state=() input_of=()
add_job() {  # id kind library input
    spec[$1]="$2 $3 $4"
    input_of[$1]=$4
    state[$1]=ok
    order+=("$1")
}
# Runs one job once, its output removed beforehand so that no run pays for
# emptying the last one's; leaves the wall-clock microseconds in last_us.
last_us=0
run_job() {
    local kind library input status=0
    read -r kind library input <<<"${spec[$1]}"
    rm -f "$out/$1.out"
    local start=${EPOCHREALTIME/[.,]/}
    "run_$kind" "$library" "$input" "$out/$1.out" || status=$?
    local end=${EPOCHREALTIME/[.,]/}
    last_us=$((end - start))
    return "$status"
}
note_failure() {  # id status
    if [ "$2" = 124 ]; then
        state[$1]=timeout
        say "  $1 ran longer than MURV_BENCH_TIMEOUT=$cap s: stopped, and not run again"
    else
        state[$1]="failed (exit $2)"
        say "  $1 failed with exit status $2: not run again"
    fi
}

for library in library library_small library_suffixed library_absent; do
    add_job "murv_$library" murv "$text/$library.murv" "$text/input.c"
    add_job "floor_$library" floor "$text/$library.murv" "$text/input.c"
    add_job "limit_$library" limit "$text/$library.murv" "$text/input.c"
done
add_job grep grep "$text/names.txt" "$text/input.c"
add_job murv_prefix murv "$text/library.murv" "$text/input_prefix.c"
add_job literal_prefix literal "$text/library.murv" "$text/input_prefix.c"
for kind in "${hostile_kinds[@]}"; do
    add_job "murv_$kind" murv "$hostile/$kind.murv" "$hostile/$kind.in"
    add_job "literal_$kind" literal "$hostile/$kind.murv" "$hostile/$kind.in"
    add_job "floor_$kind" floor "$hostile/$kind.murv" "$hostile/$kind.in"
    add_job "limit_$kind" limit "$hostile/$kind.murv" "$hostile/$kind.in"
done

# ---- Timing --------------------------------------------------------------
# A first round warms the page cache, finds the commands too slow to time,
# and leaves outputs to check: murv must write what the search per name
# writes.
say "warming up (every command once) ..."
for id in "${order[@]}"; do
    status=0
    run_job "$id" || status=$?
    [ "$status" = 0 ] || note_failure "$id" "$status"
done
disagreements=()
for pair in prefix "${hostile_kinds[@]}"; do
    if [ "${state[murv_$pair]}" != ok ] || [ "${state[literal_$pair]}" != ok ]; then continue; fi
    cmp -s "$out/murv_$pair.out" "$out/literal_$pair.out" || disagreements+=("${input_of[murv_$pair]}")
done

started=$SECONDS
for ((run = 1; run <= runs; run++)); do
    say "timing, run $run of $runs ..."
    for id in "${order[@]}"; do
        [ "${state[$id]}" = ok ] || continue
        status=0
        run_job "$id" || status=$?
        if [ "$status" = 0 ]; then times[$id]+="$last_us "; else note_failure "$id" "$status"; fi
    done
done
timing_seconds=$((SECONDS - started))

median_us() { echo "${times[$1]}" | tr ' ' '\n' | sed '/^$/d' | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
declare -A median
for id in "${order[@]}"; do [ "${state[$id]}" = ok ] && median[$id]=$(median_us "$id"); done

# ---- Peak memory ---------------------------------------------------------
say "reading peak memory ..."
declare -A rss_kb
read_rss() {  # key library input
    local status=0
    timeout "$cap" /usr/bin/time -f %M -o "$out/rss" "$murv" "$2" "$3" "$out/rss.out" >/dev/null || status=$?
    if [ "$status" = 0 ]; then rss_kb[$1]=$(tail -n 1 "$out/rss"); else rss_kb[$1]="failed (exit $status)"; fi
    [ "$status" = 124 ] && rss_kb[$1]=timeout
    rm -f "$out/rss.out"
}
for library in library library_small library_suffixed library_absent; do
    read_rss "$library" "$text/$library.murv" "$text/input.c"
done
for kind in "${hostile_kinds[@]}"; do
    if [ "${state[murv_$kind]}" = timeout ]; then rss_kb[$kind]=timeout; else read_rss "$kind" "$hostile/$kind.murv" "$hostile/$kind.in"; fi
done
for size in "${rss_sizes[@]}"; do read_rss "size_$size" "${rss_text[$size]}/library.murv" "${rss_text[$size]}/input.c"; done
rm -rf "$out"

# ---- The table -----------------------------------------------------------
rows=()
# Cells are parted by a byte no cell holds, as empty cells must stay cells.
part=$'\x1f'
row() { rows+=("$1$part$2$part$3$part$4"); }
section() { rows+=("#$1"); }
time_text() { awk -v us="$1" 'BEGIN { if (us >= 1e6) printf "%.2f s", us / 1e6; else printf "%.1f ms", us / 1e3 }'; }
# What a job's cell says: its median, or why there is none.
cell() {
    case "${state[$1]}" in
        ok) time_text "${median[$1]}" ;;
        timeout) echo "> $cap s (stopped)" ;;
        *) echo "${state[$1]}" ;;
    esac
}
declare -A ratio
# Three significant digits or so, however large or small the ratio.
ratio_text() { awk -v r="$1" 'BEGIN { if (r >= 100) printf "%.0fx", r; else if (r >= 0.1) printf "%.2fx", r; else printf "%.2gx", r }'; }
# A row comparing two jobs' medians; the ratio is kept for the checks.
compare() {  # what murv_job other_job
    local r=
    if [ "${state[$2]}" = ok ] && [ "${state[$3]}" = ok ]; then
        r=$(awk -v a="${median[$2]}" -v b="${median[$3]}" 'BEGIN { printf "%.6g", a / b }')
        ratio[$2/$3]=$r
        r=$(ratio_text "$r")
    elif [ "${state[$2]}" = timeout ] && [ "${state[$3]}" = ok ]; then
        r="> $(ratio_text "$(awk -v a="$cap" -v b="${median[$3]}" 'BEGIN { printf "%.6g", a * 1e6 / b }')")"
        ratio[$2/$3]=inf
    elif [ "${state[$2]}" = ok ] && [ "${state[$3]}" = timeout ]; then
        r="< $(ratio_text "$(awk -v a="${median[$2]}" -v b="$cap" 'BEGIN { printf "%.6g", a / (b * 1e6) }')")"
        ratio[$2/$3]=$(awk -v a="${median[$2]}" -v b="$cap" 'BEGIN { printf "%.6g", a / (b * 1e6) }')
    else
        r="-"
    fi
    row "$1" "$(cell "$2")" "$(cell "$3")" "$r"
}
per_byte() { awk -v us="$1" -v bytes="$2" 'BEGIN { printf "%.2f", us * 1e3 / bytes }'; }
# murv's time per input byte on a hostile pair against its time per byte on
# the program text with the 1600-name library.
compare_per_byte() {  # what murv_job
    local base=murv_library r="-" bytes base_bytes
    local mine theirs
    mine=$(cell "$2")
    theirs=$(cell "$base")
    bytes=$(stat -c %s "${input_of[$2]}")
    base_bytes=$(stat -c %s "${input_of[$base]}")
    if [ "${state[$base]}" = ok ]; then
        theirs="$(per_byte "${median[$base]}" "$base_bytes") ns/B"
        if [ "${state[$2]}" = ok ]; then
            mine="$(per_byte "${median[$2]}" "$bytes") ns/B"
            r=$(awk -v a="${median[$2]}" -v ab="$bytes" -v b="${median[$base]}" -v bb="$base_bytes" \
                'BEGIN { printf "%.6g", (a / ab) / (b / bb) }')
            ratio[$2/per_byte]=$r
            r=$(ratio_text "$r")
        elif [ "${state[$2]}" = timeout ]; then
            mine="> $(per_byte "$((cap * 1000000))" "$bytes") ns/B"
            r=$(awk -v a="$((cap * 1000000))" -v ab="$bytes" -v b="${median[$base]}" -v bb="$base_bytes" \
                'BEGIN { printf "%.6g", (a / ab) / (b / bb) }')
            r="> $(ratio_text "$r")"
            ratio[$2/per_byte]=inf
        fi
    fi
    row "$1" "$mine" "$theirs" "$r"
}
mb_text() {
    case "$1" in
        [0-9]*) awk -v kb="$1" 'BEGIN { printf "%.1f MB", kb / 1024 }' ;;
        timeout) echo "> $cap s (stopped)" ;;
        *) echo "$1" ;;
    esac
}
rss_row() {  # what key [other_key]
    local r="" theirs=""
    if [ -n "${3:-}" ]; then
        theirs=$(mb_text "${rss_kb[$3]}")
        case "${rss_kb[$2]}${rss_kb[$3]}" in
            *[!0-9]*) ;;
            *) r=$(ratio_text "$(awk -v a="${rss_kb[$2]}" -v b="${rss_kb[$3]}" 'BEGIN { printf "%.6g", a / b }')") ;;
        esac
    fi
    row "$1" "$(mb_text "${rss_kb[$2]}")" "$theirs" "$r"
}

T=$(size_text "$text_bytes")
H=$(size_text "$hostile_bytes")
declare -A shape=([library]="(a) 1600 names" [library_small]="(b) 16 names"
    [library_suffixed]="(c) 1600 names + absent suffix" [library_absent]="(d) 1600 absent names")
section "C-like program text, $T"
compare "${shape[library]} / fair floor" murv_library floor_library
compare "${shape[library]} / limit stand-in" murv_library limit_library
compare "${shape[library]} / grep -c -F -w -f names" murv_library grep
compare "${shape[library]} / murv with (b) 16 names" murv_library murv_library_small
for library in library_small library_suffixed library_absent; do
    compare "${shape[$library]} / fair floor" "murv_$library" "floor_$library"
    compare "${shape[$library]} / limit stand-in" "murv_$library" "limit_$library"
done
compare "(a) 1600 names, first $(size_text "$literal_bytes") / search per name" murv_prefix literal_prefix
section "hostile pairs, about $H of input each"
declare -A hostile_names=([late_boundary]=1600 [late_boundary_run]=32 [prefix_chain]=32 [byte_run]=32
    [pair_run]=64 [pathological]=1600)
for kind in "${hostile_kinds[@]}"; do
    what="$kind (${hostile_names[$kind]} names)"
    compare "$what / search per name" "murv_$kind" "literal_$kind"
    compare "$what / fair floor" "murv_$kind" "floor_$kind"
    compare "$what / limit stand-in" "murv_$kind" "limit_$kind"
    compare_per_byte "$what, per byte / (a) per byte" "murv_$kind"
done
section "peak resident memory"
for library in library library_small library_suffixed library_absent; do rss_row "${shape[$library]}, $T" "$library"; done
for kind in "${hostile_kinds[@]}"; do rss_row "$kind, $H" "$kind"; done
first_size=${rss_sizes[0]}
rss_row "(a) 1600 names, $(size_text "$first_size")" "size_$first_size"
for size in "${rss_sizes[@]:1}"; do
    rss_row "(a) 1600 names, $(size_text "$size") / at $(size_text "$first_size")" "size_$size" "size_$first_size"
done

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')
source_commit=$(git log -1 --format=%h -- src CMakeLists.txt 2>/dev/null || echo unknown)
git diff --quiet HEAD -- src CMakeLists.txt 2>/dev/null || source_commit="$source_commit with local changes"
about="Ratio: murv's median time (or memory) over the comparison's; below 1 murv is faster.
Medians of $runs runs, the commands taking turns, page cache warm${quick:+ (quick mode)}.
Machine: $(nproc) cores (nproc), CPU \"$cpu\"; seed $seed; murv's sources as of commit $source_commit."

if [ "$markdown" = 1 ]; then
    echo "| measured | murv | compared with | ratio |"
    echo "|---|---|---|---|"
    for line in "${rows[@]}"; do
        if [[ $line == "#"* ]]; then
            echo "| **${line#\#}** | | | |"
        else
            IFS=$part read -r what mine theirs r <<<"$line"
            echo "| $what | $mine | $theirs | $r |"
        fi
    done
    echo
    echo "$about"
else
    width=10
    for line in "${rows[@]}"; do
        what=${line%%"$part"*}
        ((${#what} > width)) && width=${#what}
    done
    printf "%-${width}s  %18s  %18s  %8s\n" "measured" "murv" "compared with" "ratio"
    for line in "${rows[@]}"; do
        if [[ $line == "#"* ]]; then
            printf "\n%s\n" "${line#\#}"
        else
            IFS=$part read -r what mine theirs r <<<"$line"
            printf "  %-$((width - 2))s  %18s  %18s  %8s\n" "$what" "$mine" "$theirs" "$r"
        fi
    done
    echo
    echo "$about"
fi
say "timed runs took $timing_seconds s"

if [ "$all_times" = 1 ]; then
    echo
    echo "every run, in ms, in the order run:"
    for id in "${order[@]}"; do
        printf "  %-28s %s\n" "$id" "$(for us in ${times[$id]:-}; do awk -v us="$us" 'BEGIN { printf "%.1f ", us / 1e3 }'; done)${state[$id]/#ok/}"
    done
fi

# ---- Internal checks -----------------------------------------------------
if [ "$checks" = 1 ]; then
    echo
    echo "internal checks:"
    check() {  # what value op limit
        local verdict=no
        case "$2" in
            "") verdict="not measured" ;;
            inf) [ "$3" = "<=" ] || verdict=yes ;;
            *) verdict=$(awk -v v="$2" -v op="$3" -v l="$4" 'BEGIN { ok = op == "<=" ? v <= l : v >= l; print ok ? "yes" : "no" }') ;;
        esac
        printf "  %-58s %8s  %s\n" "$1 $3 $4" "$(awk -v v="${2:--}" 'BEGIN { if (v ~ /^[0-9.]+$/) printf "%.2f", v; else print v }')" "$verdict"
    }
    check "(a) 1600 names / fair floor" "${ratio[murv_library/floor_library]:-}" "<=" 1.0
    check "(b) 16 names / fair floor" "${ratio[murv_library_small/floor_library_small]:-}" "<=" 1.0
    check "(d) 1600 absent names / fair floor" "${ratio[murv_library_absent/floor_library_absent]:-}" "<=" 1.0
    check "(c) 1600 names + absent suffix / fair floor" "${ratio[murv_library_suffixed/floor_library_suffixed]:-}" "<=" 1.2
    check "(a) 1600 names / grep" "${ratio[murv_library/grep]:-}" "<=" 0.2
    for kind in "${hostile_kinds[@]}"; do
        check "$kind / search per name" "${ratio[murv_$kind/literal_$kind]:-}" "<=" 2
        check "$kind, per byte / (a) per byte" "${ratio[murv_$kind/per_byte]:-}" "<=" 5
    done
    for key in library library_small library_suffixed library_absent "${hostile_kinds[@]}"; do
        check "peak memory in MB, ${shape[$key]:-$key}" "$(awk -v kb="${rss_kb[$key]}" 'BEGIN { if (kb ~ /^[0-9]+$/) printf "%.1f", kb / 1024 }')" "<=" 16
    done
    last_size=${rss_sizes[-1]}
    # Flat: within 10%, as identical runs differ by a few hundred KB.
    check "peak memory at $(size_text "$last_size") / at $(size_text "$first_size")" \
        "$(awk -v a="${rss_kb[size_$last_size]}" -v b="${rss_kb[size_$first_size]}" 'BEGIN { if (a ~ /^[0-9]+$/ && b ~ /^[0-9]+$/) printf "%.2f", a / b }')" "<=" 1.1
fi

if [ ${#disagreements[@]} -gt 0 ]; then
    say "murv's output differs from murv_literal's on: ${disagreements[*]}"
    exit 1
fi
