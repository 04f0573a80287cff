#!/usr/bin/env bash
# murv's benchmark in one command. Builds murv and the benchmark tools
# (Release) in build-bench/, generates the data from a seed under
# build-bench/bench-data/ (a 1600-name library, a 16-name one and a C-like
# program text of 100 MB and of 1 GB), then measures side by side, in one
# run, murv against the copy floor, grep, the search per name and itself
# with 16 names, and its peak memory. Each time is the median of
# MURV_BENCH_RUNS runs (default 5), the commands taking turns.
#
#   bench/run.sh
#   MURV_BENCH_RUNS=9 MURV_BENCH_SEED=7 bench/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."

build=${MURV_BENCH_BUILD:-build-bench}
seed=${MURV_BENCH_SEED:-42}
runs=${MURV_BENCH_RUNS:-5}
data="$build/bench-data"
names=1600
small_names=16
size=100000000
big_size=1000000000
literal_size=2000000

if [ ! -x /usr/bin/time ]; then
    if [ "$(id -u)" = 0 ]; then
        apt-get update >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends time >/dev/null
    else
        echo "bench/run.sh needs /usr/bin/time: apt-get install time" >&2
        exit 1
    fi
fi

echo "building murv and the benchmark tools in $build/ ..."
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMURV_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" >/dev/null
murv="$build/murv"
literal="$build/bench/murv_literal"

generate() {  # directory input_bytes
    if [ "$(cat "$1/seed" 2>/dev/null)" != "$seed $2" ]; then
        mkdir -p "$1"
        "$build/bench/murv_bench_data" "$seed" "$names" "$small_names" "$2" "$1"
        echo "$seed $2" >"$1/seed"
    fi
}
echo "generating the data (seed $seed) in $data/ ..."
generate "$data/100mb" "$size"
generate "$data/1gb" "$big_size"
small="$data/100mb"
head -c "$literal_size" "$small/input.c" >"$small/input_2mb.c"

# Wall-clock microseconds of one run of a command, its output files removed
# beforehand so no run pays for emptying the last run's output.
elapsed() {
    rm -f "$data"/*.out
    local start end
    start=$(date +%s%N)
    "$@"
    end=$(date +%s%N)
    echo $(((end - start) / 1000))
}
median() { tr ' ' '\n' | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
seconds() { awk -v us="$1" 'BEGIN { printf "%.3f s", us / 1e6 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
meets() { awk -v v="$1" -v op="$2" -v limit="$3" 'BEGIN { ok = op == "<=" ? v <= limit : v >= limit; print ok ? "yes" : "no" }'; }

murv_1600() { "$murv" "$small/library.murv" "$small/input.c" "$data/murv.out" >/dev/null; }
murv_16() { "$murv" "$small/library_small.murv" "$small/input.c" "$data/murv16.out" >/dev/null; }
copy_floor() { cat "$small/library.murv" "$small/input.c" >"$data/cat.out"; }
# grep's count goes to a file: with its output on /dev/null grep stops at
# the first match. GNU grep is much slower with -w in the C locale, so it
# gets the C.UTF-8 one.
grep_words() { LC_ALL=C.UTF-8 grep -c -F -w -f "$small/names.txt" "$small/input.c" >"$data/grep.out" || true; }
murv_2mb() { "$murv" "$small/library.murv" "$small/input_2mb.c" "$data/murv2mb.out" >/dev/null; }
literal_2mb() { "$literal" "$small/library.murv" "$small/input_2mb.c" "$data/literal.out" >/dev/null; }

echo "timing, $runs runs each ..."
declare -A times
for ((run = 0; run < runs; run++)); do
    for command in murv_1600 murv_16 copy_floor grep_words murv_2mb; do
        times[$command]+="$(elapsed $command) "
    done
done
# The search per name takes seconds even on 2 MB: fewer runs.
for ((run = 0; run < (runs + 1) / 2; run++)); do times[literal_2mb]+="$(elapsed literal_2mb) "; done
declare -A t
for command in "${!times[@]}"; do t[$command]=$(echo "${times[$command]}" | median); done

murv_2mb
literal_2mb
cmp -s "$data/murv2mb.out" "$data/literal.out" || { echo "murv and the literal build disagree" >&2; exit 1; }

peak_kb() {
    /usr/bin/time -v "$murv" "$1/library.murv" "$1/input.c" "$data/rss.out" 2>&1 >/dev/null |
        awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }'
}
rss_100=$(peak_kb "$data/100mb")
rss_1g=$(peak_kb "$data/1gb")
rm -f "$data"/*.out

floor_ratio=$(ratio "${t[murv_1600]}" "${t[copy_floor]}")
grep_ratio=$(ratio "${t[grep_words]}" "${t[murv_1600]}")
names_ratio=$(ratio "${t[murv_1600]}" "${t[murv_16]}")
literal_ratio=$(ratio "${t[literal_2mb]}" "${t[murv_2mb]}")
rss_ratio=$(ratio "$rss_1g" "$rss_100")
mb() { awk -v kb="$1" 'BEGIN { printf "%.1f MB", kb / 1024 }'; }

echo
echo "| measured (1600 names unless said) | murv | compared with | ratio | target | met |"
echo "|---|---|---|---|---|---|"
echo "| murv vs copy floor \`cat library input > out\`, 100 MB | $(seconds "${t[murv_1600]}") | $(seconds "${t[copy_floor]}") | ${floor_ratio}x the floor | <= 2x | $(meets "$floor_ratio" "<=" 2) |"
echo "| murv vs \`grep -c -F -w -f names.txt input\`, 100 MB | $(seconds "${t[murv_1600]}") | $(seconds "${t[grep_words]}") | ${grep_ratio}x faster | >= 2x faster | $(meets "$grep_ratio" ">=" 2) |"
echo "| murv with 1600 names vs with 16 names, 100 MB | $(seconds "${t[murv_1600]}") | $(seconds "${t[murv_16]}") | ${names_ratio}x | <= 1.3x | $(meets "$names_ratio" "<=" 1.3) |"
echo "| murv vs the search per name (murv_literal), first 2 MB of the input | $(seconds "${t[murv_2mb]}") | $(seconds "${t[literal_2mb]}") | ${literal_ratio}x faster | >= 100x faster | $(meets "$literal_ratio" ">=" 100) |"
echo "| peak resident memory, 100 MB input | $(mb "$rss_100") | | | <= 16 MB | $(meets "$rss_100" "<=" 16384) |"
# Flat: within 10%, as identical runs differ by a few hundred KB.
echo "| peak resident memory, 1 GB input | $(mb "$rss_1g") | 100 MB input | ${rss_ratio}x | <= 16 MB, flat | $(awk -v a="$rss_1g" -v r="$rss_ratio" 'BEGIN { print (a <= 16384 && r <= 1.1) ? "yes" : "no" }') |"
echo
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'); seed $seed, median of $runs runs"
