#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build folder for a given time, several at once, and reports
# each target's executions, executions per second and coverage. Exit status 1 when any target
# found a fault (its input is then in <folder>/fuzz-work/<target>/artifacts/ and its log beside
# it).
#
#   run-fuzz.sh FUZZ_BUILD_DIR SECONDS [JOBS] [TARGET...]
#
# Each target starts from its seeds in fuzz/corpus/<target>/ (read only) and the corpus it grew
# in earlier runs (<folder>/fuzz-work/<target>/corpus/), with the options in fuzz/<target>.options
# and the dictionary fuzz/<target>.dict when there is one. KAVOX_FUZZ_KEEP_CORPUS=0 starts from
# the seeds alone and keeps nothing (a smoke run whose time does not grow with earlier runs).
set -uo pipefail
build=${1:?fuzz build dir}; seconds=${2:?seconds per target}; jobs=${3:-4}
shift $(( $# >= 3 ? 3 : $# ))
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/.." && pwd)
build=$(cd "$build" && pwd)

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for exe in "$build"/fuzz-targets/*; do
    [ -f "$exe" ] && [ -x "$exe" ] && targets+=("$(basename "$exe")")
  done
fi
[ ${#targets[@]} -gt 0 ] || { echo "run-fuzz: no fuzz targets in $build/fuzz-targets" >&2; exit 1; }

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

run_one() {
  local name=$1 work="$build/fuzz-work/$1" corpus="$build/fuzz-work/$1/corpus"
  if [ "${KAVOX_FUZZ_KEEP_CORPUS:-1}" = 0 ]; then
    corpus="$work/smoke-corpus"
    rm -rf "$corpus"
  fi
  mkdir -p "$corpus" "$work/artifacts"
  local opts=()
  [ -f "$src/fuzz/$name.options" ] && read -r -a opts <"$src/fuzz/$name.options"
  [ -f "$src/fuzz/$name.dict" ] && opts+=("-dict=$src/fuzz/$name.dict")
  local seeds=()
  [ -d "$src/fuzz/corpus/$name" ] && seeds=("$src/fuzz/corpus/$name")
  "$build/fuzz-targets/$name" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
    "${opts[@]}" "$corpus" "${seeds[@]}" >"$work/log" 2>&1
  echo $? >"$work/status"
}

echo "run-fuzz: ${#targets[@]} targets, ${seconds}s each, $jobs at a time"
running=0
for name in "${targets[@]}"; do
  [ -x "$build/fuzz-targets/$name" ] || { echo "run-fuzz: no target $name" >&2; exit 1; }
  rm -f "$build/fuzz-work/$name/status"
  run_one "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

status=0
for name in "${targets[@]}"; do
  work="$build/fuzz-work/$name"
  rc=$(cat "$work/status" 2>/dev/null || echo 1)
  # The last status line of libFuzzer: "#N DONE cov: C ft: F corp: ..." (or the line before a fault).
  last=$(grep -E '^#[0-9]+' "$work/log" | tail -n 1)
  execs=$(grep -E '^stat::number_of_executed_units:' "$work/log" | awk '{print $2}')
  rate=$(grep -E '^stat::average_exec_per_sec:' "$work/log" | awk '{print $2}')
  cov=$(sed -nE 's/.*cov: ([0-9]+).*/\1/p' <<<"$last")
  ft=$(sed -nE 's/.* ft: ([0-9]+).*/\1/p' <<<"$last")
  if [ "$rc" -eq 0 ]; then
    printf 'run-fuzz: %-16s ok     execs %-10s (%s/s) cov %-6s ft %s\n' "$name" "${execs:-?}" "${rate:-?}" "${cov:-?}" "${ft:-?}"
  else
    status=1
    printf 'run-fuzz: %-16s FAULT  (exit %s) log %s\n' "$name" "$rc" "$work/log"
    grep -E 'ERROR|fuzz check failed|runtime error|Test unit written' "$work/log" | head -n 5 | sed 's/^/    /'
  fi
done
exit $status
