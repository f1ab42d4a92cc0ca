#!/usr/bin/env bash
# Runs every test: the full build (all labels), the sanitizer build (logic only) and the
# ThreadSanitizer build (tests labelled threads), with a private MariaDB server that this script
# starts and stops by its process id; then, when a fuzz build folder is given, every fuzz target
# for a short smoke time (KAVOX_FUZZ_SMOKE_SECONDS, 20 s) so that a target that no longer builds
# or finds a fault fails the run.
#
#   run-tests.sh [--make "MAKE COMMAND"] BUILD SAN_BUILD [TSAN_BUILD [FUZZ_BUILD]]
#
# With --make (what `make test` passes) the script first builds through that command: the
# packages, then each tree that it is given. Every phase (each build, each test run, the fuzz
# smoke) is timed, and the times are printed at the end, one line per phase.
set -uo pipefail
make_cmd=""
if [ "${1:-}" = --make ]; then
  make_cmd=${2:?make command}; shift 2
fi
build=${1:?build dir}; san=${2:?sanitizer build dir}; tsan=${3:-}; fuzz=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
jobs=${JOBS:-$(nproc)}

phase_lines=()
run_started=$SECONDS
print_phases() {
  echo "== phase times"
  local line
  for line in "${phase_lines[@]}"; do echo "$line"; done
  printf 'phase %-56s %5d s\n' "total" $((SECONDS - run_started))
}
# phase NAME COMMAND...: runs the command, keeps its wall time and result for the summary.
phase() {
  local name=$1; shift
  local started=$SECONDS rc
  echo "== $name"
  "$@"; rc=$?
  local result=ok
  [ $rc -eq 0 ] || result="failed ($rc)"
  phase_lines+=("$(printf 'phase %-56s %5d s  %s' "$name" $((SECONDS - started)) "$result")")
  return $rc
}

if [ -n "$make_cmd" ]; then
  # $make_cmd is split into words on purpose: "make --no-print-directory JOBS=2". The first
  # phase that fails ends the run.
  steps=("packages:deps" "build: full:build" "build: sanitizer:build-san")
  [ -n "$tsan" ] && steps+=("build: thread sanitizer:build-tsan")
  [ -n "$fuzz" ] && steps+=("build: fuzz targets:build-fuzz")
  for step in "${steps[@]}"; do
    phase "${step%:*}" $make_cmd "${step##*:}" || { print_phases; exit 1; }
  done
fi

env_out=$(bash "$here/mariadb-test-server.sh" start) || { echo "run-tests: MariaDB did not start" >&2; exit 1; }
eval "$env_out"
trap 'bash "$here/mariadb-test-server.sh" stop "$KAVOX_TEST_MYSQL_PID" "$KAVOX_TEST_MYSQL_DIR"; print_phases' EXIT

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

run_ctest() { local dir=$1; shift; (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600 "$@"); }

status=0
phase "tests (full build)" run_ctest "$build" || status=1
phase "tests (AddressSanitizer + UndefinedBehaviorSanitizer)" run_ctest "$san" -LE 'e2e|gui|page' || status=1
if [ -n "$tsan" ]; then
  phase "tests (ThreadSanitizer, label threads)" run_ctest "$tsan" -L threads || status=1
fi
if [ -n "$fuzz" ]; then
  phase "fuzz targets (smoke run)" \
    env KAVOX_FUZZ_KEEP_CORPUS=0 bash "$here/run-fuzz.sh" "$fuzz" "${KAVOX_FUZZ_SMOKE_SECONDS:-20}" "$jobs" || status=1
fi
exit $status
