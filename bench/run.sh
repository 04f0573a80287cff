#!/usr/bin/env bash
# murv's benchmark in one command: bench/run.sh
#
# Builds murv, murv-explain and the benchmark tools (Release) in
# build-bench/, generates the data from a seed under build-bench/bench-data/,
# then times, side by side in one run, with the files in the page cache and
# the outputs on a tmpfs with the previous run's output present, murv (run
# as a black box) against:
#   - the fair floor: cat doing murv's own I/O (the library read twice, the
#     input read twice, the output written), as one sh -c, on the same
#     processors as murv;
#   - murv-explain on the same files and processors;
#   - the limit stand-in, murv_limit: the library and the input mapped and
#     written with one large write each, every input byte looked at once;
#   - grep -c -F -w -f names (in C.UTF-8; its count goes to a file, as with
#     its output on /dev/null grep stops at the first match);
#   - murv_literal, murv built with a search per name in every piece;
#   - murv itself with another library, on other text or with a flooded
#     name index;
#   - optionally today's murv (MURV_BENCH_BASELINE), to see a change's cost;
# for a C-like program text with four libraries (1600 names, 16 names, 1600
# names with a suffix the text never holds, 1600 names the text never refers
# to) on 1, 2, 4 and 8 processors and on all of them (taskset), for a 10 KB
# input, for hostile pairs of a library and an input, for libraries whose
# names all fall in one bucket of murv's name index, and for libraries of
# header lines that list as many short names as they hold, and, on one
# processor, murv-explain's own hostile pairs (a library of one long line of
# runs of 'z', and 20 MB of distinct words two substitutions from 1600
# names, with and without -Wnear-name, and a tenth of it). It also reads
# murv's peak resident memory for each of them and for growing inputs, on
# all processors. Every time is the median of several runs, the commands
# taking turns; every ratio is the first command's median time over the
# second's. The issue's targets stand beside the ratios they apply to.
#
# Settings, all optional:
#   MURV_BENCH_MURV=PATH      the murv to measure (default: the one built here)
#   MURV_BENCH_EXPLAIN=PATH   the murv-explain to measure (likewise)
#   MURV_BENCH_BASELINE=PATH  today's murv, to compare the measured one with
#                             on one processor and on the 10 KB input
#   MURV_BENCH_QUICK=1        smaller inputs and 3 runs: a few minutes at most
#   MURV_BENCH_RUNS=N         runs per command (default 5, quick 3); commands
#                             slower than 2 s are timed 3 times at most
#   MURV_BENCH_CPUS="1 2 all" processor counts to run the program text on
#                             (default "1 2 4 8 all")
#   MURV_BENCH_TIMEOUT=S      longest a single run may take (default 60 s);
#                             a command that takes longer is stopped and its
#                             row says so
#   MURV_BENCH_SEED=N         the data's seed (default 42)
#   MURV_BENCH_BUILD=DIR      build directory (default build-bench)
#   MURV_BENCH_OUT=DIR        where outputs go (default a fresh directory
#                             under /dev/shm, a tmpfs)
#   MURV_BENCH_MARKDOWN=1     print the table in Markdown
#   MURV_BENCH_TSV=1          print the table as tab-separated values, the
#                             ratios as plain numbers
#   MURV_BENCH_TIMES=1        also print every run's time, to judge the noise
set -euo pipefail
cd "$(dirname "$0")/.."

quick=${MURV_BENCH_QUICK:-0}
[ "$quick" = 0 ] && quick=
build=${MURV_BENCH_BUILD:-build-bench}
seed=${MURV_BENCH_SEED:-42}
cap=${MURV_BENCH_TIMEOUT:-60}
markdown=${MURV_BENCH_MARKDOWN:-0}
tsv=${MURV_BENCH_TSV:-0}
all_times=${MURV_BENCH_TIMES:-0}
read -r -a cpu_counts <<<"${MURV_BENCH_CPUS:-1 2 4 8 all}"
baseline=${MURV_BENCH_BASELINE:-}
if [ -n "$quick" ]; then
    runs=${MURV_BENCH_RUNS:-3}
    text_bytes=10000000
    hostile_bytes=1000000
    explain_bytes=2000000
    literal_bytes=1000000
    rss_sizes=(1000000 10000000 100000000)
    flooded_sizes=(2000000)
else
    runs=${MURV_BENCH_RUNS:-5}
    text_bytes=100000000
    hostile_bytes=10000000
    explain_bytes=20000000
    literal_bytes=2000000
    rss_sizes=(10000000 100000000 1000000000)
    flooded_sizes=(2000000 9600000)
fi
# The 10 KB input takes about a millisecond: each timed run runs it this many
# times in a row.
small_bytes=10000
small_repeat=20
# Commands slower than this in the first round are timed 3 times at most.
slow_us=2000000
data="$build/bench-data"
hostile_kinds=(late_boundary late_boundary_run prefix_chain byte_run pair_run pathological
    early_names early_byte_run early_pair_run zero_ended)
libraries=(library library_small library_suffixed library_absent)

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
command -v taskset >/dev/null || { say "bench/run.sh needs taskset: apt-get install util-linux"; exit 1; }

say "building murv and the benchmark tools in $build/ ..."
log=$(mktemp)
out=
cleanup() {
    rm -f "$log"
    [ -n "$out" ] && rm -rf "$out"
    return 0
}
trap cleanup EXIT
if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMURV_BUILD_BENCHMARKS=ON -DBUILD_TESTING=OFF &&
    cmake --build "$build" -j "$(nproc)"; } >"$log" 2>&1; then
    cat "$log" >&2
    say "bench/run.sh: the build failed"
    exit 1
fi
murv=${MURV_BENCH_MURV:-$build/murv}
explain=${MURV_BENCH_EXPLAIN:-$build/murv-explain}
literal="$build/bench/murv_literal"
limit="$build/bench/murv_limit"
generator="$build/bench/murv_bench_data"
for program in "$murv" "$explain" ${baseline:+"$baseline"}; do
    [ -x "$program" ] || { say "bench/run.sh: $program is no program"; exit 1; }
done

# ---- Processors ----------------------------------------------------------
# The processors this script may use, as taskset lists them; a count of N
# takes the first N of them.
allowed_list=$(taskset -pc $$ | sed 's/.*: *//')
allowed=()
for part in ${allowed_list//,/ }; do
    if [[ $part == *-* ]]; then
        for ((cpu = ${part%-*}; cpu <= ${part#*-}; cpu++)); do allowed+=("$cpu"); done
    else
        allowed+=("$part")
    fi
done
declare -A cpu_list=() cpu_label=()
cpu_sets=()
for count in "${cpu_counts[@]}"; do
    if [ "$count" = all ]; then
        n=${#allowed[@]}
    elif [ "$count" -le "${#allowed[@]}" ] 2>/dev/null; then
        n=$count
    else
        say "  $count processors asked for, ${#allowed[@]} available: left out"
        continue
    fi
    chosen=("${allowed[@]:0:n}")
    if [ $((chosen[n - 1] - chosen[0])) = $((n - 1)) ] && [ "$n" -gt 2 ]; then
        list="${chosen[0]}-${chosen[n - 1]}"
    else
        list=$(
            IFS=,
            echo "${chosen[*]}"
        )
    fi
    cpu_list[$count]=$list
    if [ "$count" = all ]; then
        cpu_label[$count]="all ${#allowed[@]} processors"
    elif [ "$n" = 1 ]; then
        cpu_label[$count]="1 processor (taskset -c $list)"
    else
        cpu_label[$count]="$n processors (taskset -c $list)"
    fi
    cpu_sets+=("$count")
done
cpu_list[all]=$allowed_list
cpu_label[all]="all ${#allowed[@]} processors"

# ---- Data ----------------------------------------------------------------
# Data is made again only when the seed, the size or the generator changed.
generate() {  # text|hostile|flooded bytes -> prints the directory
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
explain_data=$(generate explain "$explain_bytes")
small=$(generate text "$small_bytes")
hostile=$(generate hostile "$hostile_bytes")
declare -A rss_text flooded
for size in "${rss_sizes[@]}"; do rss_text[$size]=$(generate text "$size"); done
for size in "${flooded_sizes[@]}"; do flooded[$size]=$(generate flooded "$size"); done
head -c "$literal_bytes" "$text/input.c" >"$text/input_prefix.c"

# Outputs go to a tmpfs, so that what is timed is murv's work and not the
# disk's; one output file per input, shared by every command run on it, so
# that each run replaces an output of about its own size, as a build that
# runs murv again does.
if [ -n "${MURV_BENCH_OUT:-}" ]; then
    out=$(mktemp -d "$MURV_BENCH_OUT/murv-bench.XXXXXX")
elif [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ]; then
    out=$(mktemp -d /dev/shm/murv-bench.XXXXXX)
else
    say "  /dev/shm is no tmpfs: the outputs go to $data/ (set MURV_BENCH_OUT to a tmpfs)"
    out=$(mktemp -d "$data/out.XXXXXX")
fi
out_filesystem=$(stat -f -c %T "$out")
output_of() { echo "$out/${1//\//_}.out"; }

# ---- The commands --------------------------------------------------------
# Each runs as sh -c BODY with $1 the program, $2 the library (or grep's
# list of names), $3 the input, $4 the output, under taskset and the time
# cap (timeout's exit status 124 means it was stopped), $5 times in a row.
# shellcheck disable=SC2016 # $1 to $5 are the inner sh's own
declare -A body=(
    [murv]='"$1" "$2" "$3" "$4" >/dev/null || exit $?'
    [baseline]='"$1" "$2" "$3" "$4" >/dev/null || exit $?'
    [literal]='"$1" "$2" "$3" "$4" >/dev/null || exit $?'
    [limit]='"$1" "$2" "$3" "$4" || exit $?'
    # murv-explain writes no file, its report goes to standard output; 1
    # says it warned.
    [explain]='"$1" "$2" "$3" >"$4.report"; s=$?; [ $s -le 1 ] || exit $s'
    # The same with the weak signal of misspelt names asked for too.
    [explain_near]='"$1" -Wnear-name "$2" "$3" >"$4.report"; s=$?; [ $s -le 1 ] || exit $s'
    [floor]='{ cat "$2" >"$4" && cat "$3" >>"$4" && cat "$3" "$2" >/dev/null; } || exit $?'
    # No line matching is no failure for grep.
    [grep]='LC_ALL=C.UTF-8 grep -c -F -w -f "$2" "$3" >"$4.grep"; s=$?; [ $s -le 1 ] || exit $s'
)
declare -A program=([murv]=$murv [baseline]=$baseline [literal]=$literal [limit]=$limit [explain]=$explain
    [explain_near]=$explain)

declare -a order=()
declare -A spec=() times=() state=() input_of=() library_of=() job_runs=()
add_job() {  # id processors kind library input [repeat]
    spec[$1]="$2 $3 $4 $5 ${6:-1}"
    library_of[$1]=$4
    input_of[$1]=$5
    state[$1]=ok
    job_runs[$1]=$runs
    order+=("$1")
}
# Runs one job once; leaves the wall-clock microseconds per command in
# last_us.
last_us=0
run_job() {
    local processors kind library input repeat status=0 output
    read -r processors kind library input repeat <<<"${spec[$1]}"
    output=$(output_of "$input")
    local start=${EPOCHREALTIME/[.,]/}
    # shellcheck disable=SC2016 # $5 is the inner sh's own
    timeout "$cap" taskset -c "${cpu_list[$processors]}" sh -c \
        'i=0; while [ $i -lt "$5" ]; do '"${body[$kind]}"'; i=$((i + 1)); done' \
        "$kind" "${program[$kind]:-}" "$library" "$input" "$output" "$repeat" || status=$?
    local end=${EPOCHREALTIME/[.,]/}
    last_us=$(((end - start) / repeat))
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

for processors in "${cpu_sets[@]}"; do
    for library in "${libraries[@]}"; do
        # Each command right after murv, so that both run under about the
        # same load from the rest of the machine.
        add_job "murv_$library@$processors" "$processors" murv "$text/$library.murv" "$text/input.c"
        add_job "floor_$library@$processors" "$processors" floor "$text/$library.murv" "$text/input.c"
        if [ -n "$baseline" ]; then
            add_job "baseline_$library@$processors" "$processors" baseline "$text/$library.murv" "$text/input.c"
        fi
        add_job "explain_$library@$processors" "$processors" explain "$text/$library.murv" "$text/input.c"
    done
done
for library in "${libraries[@]}"; do
    [ -n "${spec[murv_$library@all]:-}" ] || add_job "murv_$library@all" all murv "$text/$library.murv" "$text/input.c"
    add_job "limit_$library" all limit "$text/$library.murv" "$text/input.c"
done
add_job grep all grep "$text/names.txt" "$text/input.c"
add_job murv_prefix all murv "$text/library.murv" "$text/input_prefix.c"
add_job literal_prefix all literal "$text/library.murv" "$text/input_prefix.c"
for library in library library_small; do
    for kind in murv floor explain ${baseline:+baseline}; do
        add_job "${kind}_small_$library" all "$kind" "$small/$library.murv" "$small/input.c" "$small_repeat"
    done
done
for kind in "${hostile_kinds[@]}"; do
    for command in murv literal floor limit explain; do
        add_job "${command}_$kind" all "$command" "$hostile/$kind.murv" "$hostile/$kind.in"
    done
    # On one processor too, where threads cannot hide how much work the scan
    # does.
    if [ -n "${cpu_list[1]:-}" ]; then
        for command in murv literal; do
            add_job "${command}_$kind@1" 1 "$command" "$hostile/$kind.murv" "$hostile/$kind.in"
        done
    fi
done
# murv-explain's own hostile pairs, on one processor: a library of one long
# line of runs of 'z' for the input 'zz', and distinct words two
# substitutions from 1600 names, at a tenth of the size and whole.
explain_cpus=1
[ -n "${cpu_list[1]:-}" ] || explain_cpus=all
add_job murv_z_runs "$explain_cpus" murv "$explain_data/z_runs.murv" "$explain_data/zz.in"
add_job explain_z_runs "$explain_cpus" explain "$explain_data/z_runs.murv" "$explain_data/zz.in"
for input in routines routines_small; do
    for command in murv explain explain_near; do
        add_job "${command}_$input" "$explain_cpus" "$command" "$explain_data/routines.murv" "$explain_data/$input.in"
    done
done
for size in "${flooded_sizes[@]}"; do
    for layout in flooded random lists; do
        for command in murv explain; do
            add_job "${command}_${layout}_$size" all "$command" "${flooded[$size]}/$layout.murv" "${flooded[$size]}/$layout.in"
        done
    done
done

# ---- Timing --------------------------------------------------------------
# A first round warms the page cache, finds the commands too slow to time,
# leaves every output in place for the next run to replace, and checks
# murv: every murv, today's murv and the search per name must write the
# same output for the same library and input, on any number of processors.
say "warming up (every command once) ..."
declare -A first_sum=() first_id=()
disagreements=()
for id in "${order[@]}"; do
    status=0
    run_job "$id" || status=$?
    [ "$status" = 0 ] || { note_failure "$id" "$status"; continue; }
    ((last_us > slow_us && runs > 3)) && job_runs[$id]=3
    read -r _ kind _ _ _ <<<"${spec[$id]}"
    case "$kind" in murv | baseline | literal) ;; *) continue ;; esac
    pair="${library_of[$id]} ${input_of[$id]}"
    sum=$(cksum <"$(output_of "${input_of[$id]}")")
    if [ -z "${first_sum[$pair]:-}" ]; then
        first_sum[$pair]=$sum
        first_id[$pair]=$id
    elif [ "${first_sum[$pair]}" != "$sum" ]; then
        disagreements+=("$id and ${first_id[$pair]}")
    fi
done

started=$SECONDS
for ((run = 1; run <= runs; run++)); do
    say "timing, run $run of $runs ..."
    for id in "${order[@]}"; do
        if [ "${state[$id]}" != ok ] || ((run > job_runs[$id])); then continue; fi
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
# On all processors, where murv may run the most threads.
say "reading peak memory ..."
declare -A rss_kb
read_rss() {  # key library input
    local status=0 output
    output=$(output_of "$3")
    timeout "$cap" /usr/bin/time -f %M -o "$out/rss" taskset -c "$allowed_list" "$murv" "$2" "$3" "$output" >/dev/null ||
        status=$?
    if [ "$status" = 0 ]; then rss_kb[$1]=$(tail -n 1 "$out/rss"); else rss_kb[$1]="failed (exit $status)"; fi
    [ "$status" = 124 ] && rss_kb[$1]=timeout
    return 0
}
for library in "${libraries[@]}"; do read_rss "$library" "$text/$library.murv" "$text/input.c"; done
read_rss small "$small/library.murv" "$small/input.c"
for kind in "${hostile_kinds[@]}"; do
    if [ "${state[murv_$kind]}" = timeout ]; then rss_kb[$kind]=timeout; else read_rss "$kind" "$hostile/$kind.murv" "$hostile/$kind.in"; fi
done
for size in "${flooded_sizes[@]}"; do read_rss "flooded_$size" "${flooded[$size]}/flooded.murv" "${flooded[$size]}/flooded.in"; done
for size in "${rss_sizes[@]}"; do
    read_rss "size_$size" "${rss_text[$size]}/library.murv" "${rss_text[$size]}/input.c"
    # The largest output would hold a gigabyte of memory for the rest of the run.
    rm -f "$(output_of "${rss_text[$size]}/input.c")"
done

# ---- The table -----------------------------------------------------------
rows=()
# Cells are parted by a byte no cell holds, as empty cells must stay cells.
part=$'\x1f'
met_count=0
unmet_count=0
unmeasured_count=0
# A row: what, murv's cell, the other cell, the ratio as text, the target,
# whether it is met, the ratio as a number.
row() { rows+=("$1$part$2$part$3$part$4$part${5:-}$part${6:-}$part${7:-}"); }
section() { rows+=("#$1"); }
time_text() { awk -v us="$1" 'BEGIN { if (us >= 1e6) printf "%.2f s", us / 1e6; else printf "%.1f ms", us / 1e3 }'; }
# What a job's cell says: its median, or why there is none.
cell() {
    case "${state[$1]:-missing}" in
        ok) time_text "${median[$1]}" ;;
        timeout) echo "> $cap s (stopped)" ;;
        missing) echo "-" ;;
        *) echo "${state[$1]}" ;;
    esac
}
# Three significant digits or so, however large or small the ratio.
ratio_text() { awk -v r="$1" 'BEGIN { if (r >= 100) printf "%.0fx", r; else if (r >= 0.1) printf "%.2fx", r; else printf "%.2gx", r }'; }
# Whether a value meets "at most limit"; counts the verdicts.
verdict=
judge() {  # value limit
    if [ -z "$2" ]; then
        verdict=
    elif [ -z "$1" ]; then
        verdict="not measured"
        unmeasured_count=$((unmeasured_count + 1))
    elif [ "$1" = inf ] || [ "$(awk -v v="$1" -v l="$2" 'BEGIN { print v <= l ? 1 : 0 }')" = 0 ]; then
        verdict="not met"
        unmet_count=$((unmet_count + 1))
    else
        verdict=met
        met_count=$((met_count + 1))
    fi
}
target_text() { [ -n "$1" ] && echo "<= ${1}x"; }
# A row comparing two jobs' medians, with the target the ratio must meet,
# if any.
compare() {  # what first_job second_job [target]
    local text="-" value='' target=${4:-}
    if [ "${state[$2]:-}" = ok ] && [ "${state[$3]:-}" = ok ]; then
        value=$(awk -v a="${median[$2]}" -v b="${median[$3]}" 'BEGIN { printf "%.6g", a / b }')
        text=$(ratio_text "$value")
    elif [ "${state[$2]:-}" = timeout ] && [ "${state[$3]:-}" = ok ]; then
        text="> $(ratio_text "$(awk -v a="$cap" -v b="${median[$3]}" 'BEGIN { printf "%.6g", a * 1e6 / b }')")"
        value=inf
    elif [ "${state[$2]:-}" = ok ] && [ "${state[$3]:-}" = timeout ]; then
        value=$(awk -v a="${median[$2]}" -v b="$cap" 'BEGIN { printf "%.6g", a / (b * 1e6) }')
        text="< $(ratio_text "$value")"
    fi
    judge "$value" "$target"
    row "$1" "$(cell "$2")" "$(cell "$3")" "$text" "$(target_text "$target")" "$verdict" "$value"
}
per_byte() { awk -v us="$1" -v bytes="$2" 'BEGIN { printf "%.2f", us * 1e3 / bytes }'; }
# murv's time per input byte on a hostile pair against its time per byte on
# the program text with the 1600-name library.
compare_per_byte() {  # what murv_job
    local base=murv_library@all r="-" value='' bytes base_bytes
    local mine theirs
    mine=$(cell "$2")
    theirs=$(cell "$base")
    bytes=$(stat -c %s "${input_of[$2]}")
    base_bytes=$(stat -c %s "${input_of[$base]}")
    if [ "${state[$base]}" = ok ]; then
        theirs="$(per_byte "${median[$base]}" "$base_bytes") ns/B"
        if [ "${state[$2]}" = ok ]; then
            mine="$(per_byte "${median[$2]}" "$bytes") ns/B"
            value=$(awk -v a="${median[$2]}" -v ab="$bytes" -v b="${median[$base]}" -v bb="$base_bytes" \
                'BEGIN { printf "%.6g", (a / ab) / (b / bb) }')
            r=$(ratio_text "$value")
        elif [ "${state[$2]}" = timeout ]; then
            mine="> $(per_byte "$((cap * 1000000))" "$bytes") ns/B"
            r=$(awk -v a="$((cap * 1000000))" -v ab="$bytes" -v b="${median[$base]}" -v bb="$base_bytes" \
                'BEGIN { printf "%.6g", (a / ab) / (b / bb) }')
            r="> $(ratio_text "$r")"
            value=inf
        fi
    fi
    row "$1" "$mine" "$theirs" "$r" "" "" "$value"
}
mb_text() {
    case "$1" in
        [0-9]*) awk -v kb="$1" 'BEGIN { printf "%.1f MB", kb / 1024 }' ;;
        timeout) echo "> $cap s (stopped)" ;;
        *) echo "$1" ;;
    esac
}
# A memory row: the peak against the target in MB, or against another
# peak, as a ratio, against the target ratio.
rss_limit_mb=32
rss_row() {  # what key [other_key target_ratio]
    local theirs="" text="" value='' target
    if [ -n "${3:-}" ]; then
        theirs=$(mb_text "${rss_kb[$3]}")
        target=$4
        case "${rss_kb[$2]}${rss_kb[$3]}" in
            *[!0-9]*) ;;
            *)
                value=$(awk -v a="${rss_kb[$2]}" -v b="${rss_kb[$3]}" 'BEGIN { printf "%.6g", a / b }')
                text=$(ratio_text "$value")
                ;;
        esac
        judge "$value" "$target"
        row "$1" "$(mb_text "${rss_kb[$2]}")" "$theirs" "$text" "$(target_text "$target")" "$verdict" "$value"
    else
        case "${rss_kb[$2]}" in
            *[!0-9]*) ;;
            *) value=$(awk -v kb="${rss_kb[$2]}" 'BEGIN { printf "%.6g", kb / 1024 }') ;;
        esac
        judge "$value" "$rss_limit_mb"
        row "$1" "$(mb_text "${rss_kb[$2]}")" "" "" "<= $rss_limit_mb MB" "$verdict" "$value"
    fi
}

T=$(size_text "$text_bytes")
H=$(size_text "$hostile_bytes")
declare -A shape=([library]="(a) 1600 names" [library_small]="(b) 16 names"
    [library_suffixed]="(c) 1600 names + absent suffix" [library_absent]="(d) 1600 absent names")
# murv against the fair floor: at it on all processors, within 1.2 times it
# on two; against today's murv: no slower on one, within the noise of 5%.
declare -A floor_target=([all]=1.0 [2]=1.2)
for processors in "${cpu_sets[@]}"; do
    section "C-like program text, $T, on ${cpu_label[$processors]}"
    for library in "${libraries[@]}"; do
        at="@$processors"
        compare "${shape[$library]} / fair floor" "murv_$library$at" "floor_$library$at" "${floor_target[$processors]:-}"
        target=
        [ "$processors" = 1 ] && target=3
        compare "${shape[$library]}, murv-explain / murv" "explain_$library$at" "murv_$library$at" "$target"
        if [ -n "$baseline" ]; then
            target=
            [ "${cpu_list[$processors]}" = "${allowed[0]}" ] && target=1.05
            compare "${shape[$library]} / today's murv" "murv_$library$at" "baseline_$library$at" "$target"
        fi
    done
    if [ -z "$baseline" ] && [ "$processors" = 1 ]; then
        judge "" 1.05
        row "today's murv: set MURV_BENCH_BASELINE" "" "" "" "<= 1.05x" "$verdict"
    fi
done
section "C-like program text, $T, on ${cpu_label[all]}: other comparisons"
compare "${shape[library]} / grep -c -F -w -f names" murv_library@all grep
compare "${shape[library]} / murv with (b) 16 names" murv_library@all murv_library_small@all
for library in "${libraries[@]}"; do
    compare "${shape[$library]} / limit stand-in" "murv_$library@all" "limit_$library"
done
compare "(a) 1600 names, first $(size_text "$literal_bytes") / search per name" murv_prefix literal_prefix
section "a $(size_text "$small_bytes") input, on ${cpu_label[all]}, time per run"
for library in library library_small; do
    compare "${shape[$library]} / fair floor" "murv_small_$library" "floor_small_$library"
    compare "${shape[$library]}, murv-explain / murv" "explain_small_$library" "murv_small_$library"
    [ -n "$baseline" ] && compare "${shape[$library]} / today's murv" "murv_small_$library" "baseline_small_$library" 1.05
done
if [ -z "$baseline" ]; then
    judge "" 1.05
    row "today's murv: set MURV_BENCH_BASELINE" "" "" "" "<= 1.05x" "$verdict"
fi
section "hostile pairs, about $H of input each, on ${cpu_label[all]}"
declare -A hostile_names=([late_boundary]=1600 [late_boundary_run]=32 [prefix_chain]=32 [byte_run]=32
    [pair_run]=64 [pathological]=1600 [early_names]=2 [early_byte_run]=1 [early_pair_run]=62 [zero_ended]=1)
for kind in "${hostile_kinds[@]}"; do
    what="$kind (${hostile_names[$kind]} name$([ "${hostile_names[$kind]}" = 1 ] || echo s))"
    compare "$what / search per name" "murv_$kind" "literal_$kind" 1.0
    compare "$what, murv-explain / murv" "explain_$kind" "murv_$kind"
    compare "$what / fair floor" "murv_$kind" "floor_$kind"
    compare "$what / limit stand-in" "murv_$kind" "limit_$kind"
    compare_per_byte "$what, per byte / (a) per byte" "murv_$kind"
done
if [ -n "${cpu_list[1]:-}" ]; then
    section "hostile pairs, about $H of input each, on ${cpu_label[1]}"
    for kind in "${hostile_kinds[@]}"; do
        compare "$kind / search per name" "murv_$kind@1" "literal_$kind@1"
    done
fi
section "1600 names in one bucket of the name index, on ${cpu_label[all]}"
for size in "${flooded_sizes[@]}"; do
    S=$(size_text "$size")
    compare "flooded library, $S / random names of its layout" "murv_flooded_$size" "murv_random_$size" 2
    compare "murv-explain: flooded library, $S / random names" "explain_flooded_$size" "explain_random_$size" 2
    compare "flooded library, $S, murv-explain / murv" "explain_flooded_$size" "murv_flooded_$size"
    compare "random names, $S, murv-explain / murv" "explain_random_$size" "murv_random_$size"
    compare "long header lists, $S, murv-explain / murv" "explain_lists_$size" "murv_lists_$size"
done
E=$(size_text "$explain_bytes")
section "murv-explain's hostile pairs, $E, on ${cpu_label[$explain_cpus]}"
compare "one block, a line of runs of 'z', input 'zz', murv-explain / murv" explain_z_runs murv_z_runs 3
compare "distinct words near 1600 names, murv-explain / murv" explain_routines murv_routines 3
compare "the same, murv-explain -Wnear-name / murv" explain_near_routines murv_routines 12
# Time per byte of the whole input over that of its first tenth: flat is 1.
flat_row() {  # what large_job small_job target
    local value='' text=''
    if [ "${state[$2]}" = ok ] && [ "${state[$3]}" = ok ]; then
        value=$(awk -v a="${median[$2]}" -v ab="$(stat -c %s "${input_of[$2]}")" -v b="${median[$3]}" \
            -v bb="$(stat -c %s "${input_of[$3]}")" 'BEGIN { printf "%.6g", (a / ab) / (b / bb) }')
        text=$(ratio_text "$value")
    fi
    judge "$value" "$4"
    row "$1" "$(cell "$2")" "$(cell "$3")" "$text" "$(target_text "$4")" "$verdict" "$value"
}
flat_row "the same, -Wnear-name, time per byte: $E / its first tenth" explain_near_routines explain_near_routines_small 1.1
section "peak resident memory, on ${cpu_label[all]}"
for library in "${libraries[@]}"; do rss_row "${shape[$library]}, $T" "$library"; done
rss_row "${shape[library]}, $(size_text "$small_bytes")" small
for kind in "${hostile_kinds[@]}"; do rss_row "$kind, $H" "$kind"; done
for size in "${flooded_sizes[@]}"; do rss_row "flooded library, $(size_text "$size")" "flooded_$size"; done
first_size=${rss_sizes[0]}
for size in "${rss_sizes[@]}"; do rss_row "${shape[library]}, $(size_text "$size")" "size_$size"; done
# Flat: within 10%, as identical runs differ by a few hundred KB.
for size in "${rss_sizes[@]:1}"; do
    rss_row "${shape[library]}, $(size_text "$size") / at $(size_text "$first_size")" "size_$size" "size_$first_size" 1.1
done

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')
source_commit=$(git log -1 --format=%h -- src CMakeLists.txt 2>/dev/null || echo unknown)
git diff --quiet HEAD -- src CMakeLists.txt 2>/dev/null || source_commit="$source_commit with local changes"
measured="murv's sources as of commit $source_commit"
[ -n "${MURV_BENCH_MURV:-}${MURV_BENCH_EXPLAIN:-}" ] && measured="murv $murv, murv-explain $explain"
[ -n "$baseline" ] && measured="$measured; today's murv: $baseline"
about="Ratio: the first command's median time (or memory) over the second's; below 1 the first is faster.
Medians of $runs runs (of at most 3 for commands over 2 s), the commands taking turns, page cache warm${quick:+ (quick mode)};
outputs on $out_filesystem, each run replacing the last one's output.
Targets: $met_count met, $unmet_count not met, $unmeasured_count not measured.
Machine: $(nproc) cores (nproc), CPU \"$cpu\"; seed $seed; $measured."

if [ "$tsv" = 1 ]; then
    printf "section\tmeasured\tfirst\tsecond\tratio\ttarget\tverdict\n"
    current=
    for line in "${rows[@]}"; do
        if [[ $line == "#"* ]]; then
            current=${line#\#}
        else
            IFS=$part read -r what mine theirs _ target verdict value <<<"$line"
            printf "%s\t%s\t%s\t%s\t%s\t%s\t%s\n" "$current" "$what" "$mine" "$theirs" "$value" "$target" "$verdict"
        fi
    done
elif [ "$markdown" = 1 ]; then
    echo "| measured | murv | compared with | ratio | target | |"
    echo "|---|---|---|---|---|---|"
    for line in "${rows[@]}"; do
        if [[ $line == "#"* ]]; then
            echo "| **${line#\#}** | | | | | |"
        else
            IFS=$part read -r what mine theirs r target verdict _ <<<"$line"
            echo "| $what | $mine | $theirs | $r | $target | $verdict |"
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
    printf "%-${width}s  %18s  %18s  %8s  %9s\n" "measured" "murv" "compared with" "ratio" "target"
    for line in "${rows[@]}"; do
        if [[ $line == "#"* ]]; then
            printf "\n%s\n" "${line#\#}"
        else
            IFS=$part read -r what mine theirs r target verdict _ <<<"$line"
            printf "  %-$((width - 2))s  %18s  %18s  %8s  %9s  %s\n" "$what" "$mine" "$theirs" "$r" "$target" "$verdict"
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
        printf "  %-32s %s\n" "$id" "$(for us in ${times[$id]:-}; do awk -v us="$us" 'BEGIN { printf "%.1f ", us / 1e3 }'; done)${state[$id]/#ok/}"
    done
fi

if [ ${#disagreements[@]} -gt 0 ]; then
    say "outputs differ for the same library and input between: ${disagreements[*]}"
    exit 1
fi
