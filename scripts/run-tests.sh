#!/usr/bin/env bash
# Runs every test: the full build (all labels), the sanitizer build (logic only) and the
# ThreadSanitizer build (tests labelled threads), with a private MariaDB server that this script
# starts and stops by its process id; then, when a fuzz build folder is given, every fuzz target
# for a short smoke time (KAVOX_FUZZ_SMOKE_SECONDS, 20 s) so that a target that no longer builds
# or finds a fault fails the run.
set -uo pipefail
build=${1:?build dir}; san=${2:?sanitizer build dir}; tsan=${3:-}; fuzz=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
jobs=${JOBS:-$(nproc)}

env_out=$(bash "$here/mariadb-test-server.sh" start) || { echo "run-tests: MariaDB did not start" >&2; exit 1; }
eval "$env_out"
trap 'bash "$here/mariadb-test-server.sh" stop "$KAVOX_TEST_MYSQL_PID" "$KAVOX_TEST_MYSQL_DIR"' EXIT

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

status=0
echo "== tests (full build)"
(cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 600) || status=1
echo "== tests (AddressSanitizer + UndefinedBehaviorSanitizer, logic only)"
(cd "$san" && ctest --output-on-failure -j "$jobs" --timeout 600 -LE 'e2e|gui|page') || status=1
if [ -n "$tsan" ]; then
  echo "== tests (ThreadSanitizer, tests labelled threads)"
  (cd "$tsan" && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
     ctest --output-on-failure -j "$jobs" --timeout 600 -L threads) || status=1
fi
if [ -n "$fuzz" ]; then
  echo "== fuzz targets (smoke run)"
  KAVOX_FUZZ_KEEP_CORPUS=0 bash "$here/run-fuzz.sh" "$fuzz" "${KAVOX_FUZZ_SMOKE_SECONDS:-20}" "$jobs" || status=1
fi
exit $status
