#!/usr/bin/env bash
# Runs every test: the full build (all labels), the sanitizer build (logic only) and the
# ThreadSanitizer build (tests labelled threads), with a private MariaDB server that this script
# starts and stops by its process id; then, when a fuzz build folder is given, every fuzz target
# for a short smoke time (KAVOX_FUZZ_SMOKE_SECONDS, 20 s) so that a target that no longer builds
# or finds a fault fails the run.
#
#   run-tests.sh [--make "MAKE COMMAND"] BUILD SAN_BUILD [TSAN_BUILD [FUZZ_BUILD]]
#
# With --make (what `make test` passes) the script also builds through that command: the
# packages, then the full build; the other trees it is given build one after the other beside the
# tests, at idle priority (the tests mostly wait for devices, programs and timers, and a build that
# only takes the idle processor time does not slow them down); each test run waits for its tree.
# Every phase (each build, each test run, the fuzz smoke) is timed, and the times are printed at
# the end, one line per phase, with the second of the run at which it started.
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
  echo "== phase times (start: second of the run the phase started at)"
  local line
  for line in "${phase_lines[@]}"; do echo "$line"; done
  printf 'phase %-56s %5d s\n' "total" $((SECONDS - run_started))
}
phase_line() {  # NAME START SECONDS RC
  local result=ok
  [ "$4" -eq 0 ] || result="failed ($4)"
  printf 'phase %-56s %5d s  start %5d  %s' "$1" "$3" "$2" "$result"
}
# phase NAME COMMAND...: runs the command, keeps its wall time and result for the summary.
phase() {
  local name=$1; shift
  local started=$SECONDS rc
  echo "== $name"
  "$@"; rc=$?
  phase_lines+=("$(phase_line "$name" $((started - run_started)) $((SECONDS - started)) $rc)")
  return $rc
}

# The trees built beside the tests: one background job builds them in order at idle priority,
# each into a log of its own; a file per tree says when it is done and how it went.
later_dir=""
later_pid=""
stop_later_builds() {
  if [ -n "$later_pid" ] && kill -0 "$later_pid" 2>/dev/null; then
    kill -- -"$later_pid" 2>/dev/null
    wait "$later_pid" 2>/dev/null
  fi
  [ -z "$later_dir" ] || rm -rf "$later_dir"
}
start_later_builds() {  # "NAME:TARGET"...
  later_dir=$(mktemp -d "${TMPDIR:-/tmp}/kavox-builds.XXXXXX")
  set -m  # the job gets a process group of its own, so that stopping it stops its compilers
  (
    # SCHED_IDLE where the system has chrt, else the lowest nice level; the compilers inherit it.
    chrt --idle -p 0 $BASHPID >/dev/null 2>&1 || renice -n 19 -p $BASHPID >/dev/null
    for step in "$@"; do
      name=${step%:*}; target=${step##*:}
      started=$SECONDS
      $make_cmd "$target" >"$later_dir/$target.log" 2>&1; rc=$?
      phase_line "$name (beside the tests)" $((started - run_started)) $((SECONDS - started)) $rc >"$later_dir/$target.line"
      # Written whole under another name first: the waiting side takes the file as soon as it is there.
      echo $rc >"$later_dir/$target.rc.part" && mv "$later_dir/$target.rc.part" "$later_dir/$target.rc"
      [ $rc -eq 0 ] || break
    done
  ) &
  later_pid=$!
  set +m
}
# wait_build TARGET: waits for a tree built beside the tests, shows its log, keeps its phase line.
wait_build() {
  local target=$1 started=$SECONDS
  while [ ! -e "$later_dir/$target.rc" ]; do
    if ! kill -0 "$later_pid" 2>/dev/null && [ ! -e "$later_dir/$target.rc" ]; then
      # The job ended without this tree: an earlier tree failed.
      echo "run-tests: $target was not built (an earlier build failed)" >&2
      return 1
    fi
    sleep 1
  done
  echo "== $target (built beside the tests)"
  cat "$later_dir/$target.log"
  phase_lines+=("$(cat "$later_dir/$target.line")")
  [ $((SECONDS - started)) -eq 0 ] || phase_lines+=("$(phase_line "  (tests waited for $target)" $((started - run_started)) $((SECONDS - started)) 0)")
  return "$(cat "$later_dir/$target.rc")"
}

if [ -n "$make_cmd" ]; then
  # $make_cmd is split into words on purpose: "make --no-print-directory JOBS=2". A failed
  # package installation or full build ends the run.
  phase "packages" $make_cmd deps || { print_phases; exit 1; }
  phase "build: full" $make_cmd build || { print_phases; exit 1; }
  later=("build: sanitizer:build-san")
  [ -n "$tsan" ] && later+=("build: thread sanitizer:build-tsan")
  [ -n "$fuzz" ] && later+=("build: fuzz targets:build-fuzz")
  start_later_builds "${later[@]}"
  trap 'stop_later_builds' EXIT
fi

env_out=$(bash "$here/mariadb-test-server.sh" start) || { echo "run-tests: MariaDB did not start" >&2; exit 1; }
eval "$env_out"
trap 'stop_later_builds; bash "$here/mariadb-test-server.sh" stop "$KAVOX_TEST_MYSQL_PID" "$KAVOX_TEST_MYSQL_DIR"; print_phases' EXIT

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

run_ctest() { local dir=$1; shift; (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600 "$@"); }
# tree_ready TARGET: without --make the trees are already built.
tree_ready() { [ -z "$make_cmd" ] || wait_build "$1"; }

status=0
phase "tests (full build)" run_ctest "$build" || status=1
tree_ready build-san || exit 1
phase "tests (AddressSanitizer + UndefinedBehaviorSanitizer)" run_ctest "$san" -LE 'e2e|gui|page' || status=1
if [ -n "$tsan" ]; then
  tree_ready build-tsan || exit 1
  phase "tests (ThreadSanitizer, label threads)" run_ctest "$tsan" -L threads || status=1
fi
if [ -n "$fuzz" ]; then
  tree_ready build-fuzz || exit 1
  phase "fuzz targets (smoke run)" \
    env KAVOX_FUZZ_KEEP_CORPUS=0 bash "$here/run-fuzz.sh" "$fuzz" "${KAVOX_FUZZ_SMOKE_SECONDS:-20}" "$jobs" || status=1
fi
exit $status
