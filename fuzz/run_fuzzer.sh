#!/usr/bin/env bash
# Runs one fuzz target as a test: for a bounded time, from its seed corpus
# and the inputs earlier runs found, with a seed that the log shows, so that
# a red run can be repeated.
#
#   run_fuzzer.sh NAME PROGRAM SECONDS INPUT_TIMEOUT FINDINGS WORK_CORPUS SEED_CORPUS
#
# The seed is MURV_FUZZ_SEED when set, otherwise drawn afresh. When the
# target finds a crash, a hang or a leak, the input it left in FINDINGS is
# printed in hex, with the command that replays it.
set -uo pipefail
name=$1 program=$2 seconds=$3 input_timeout=$4 findings=$5 work_corpus=$6 seed_corpus=$7

seed=${MURV_FUZZ_SEED:-$(((RANDOM << 15 | RANDOM) + 1))}
echo "fuzz_$name: seed $seed (repeat this run with MURV_FUZZ_SEED=$seed ctest --preset fuzz -R fuzz_$name)"
mkdir -p "$findings" "$work_corpus"
marker=$(mktemp)
trap 'rm -f "$marker"' EXIT

"$program" -seed="$seed" -max_total_time="$seconds" -timeout="$input_timeout" -print_final_stats=1 \
  -artifact_prefix="$findings/$name-" "$work_corpus" "$seed_corpus"
status=$?
if [ "$status" -ne 0 ]; then
  echo "fuzz_$name failed (exit status $status) with seed $seed"
  found=0
  while IFS= read -r -d '' input; do
    found=1
    echo "failing input $input ($(wc -c <"$input") bytes), in hex:"
    od -An -v -tx1 "$input"
    echo "replay it: $program $input"
  done < <(find "$findings" -maxdepth 1 -type f -name "$name-*" -newer "$marker" -print0)
  [ "$found" = 1 ] || echo "the target left no input in $findings"
fi
exit "$status"
