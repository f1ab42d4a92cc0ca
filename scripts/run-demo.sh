#!/usr/bin/env bash
# Starts the demo complex: the demo program folder (made from demo/ when missing, kept when it
# exists), the device simulator for its ports when it is built, and wardcore in the foreground.
# The simulator is stopped by its process id when wardcore ends.
#   bash scripts/run-demo.sh <build dir> <demo program folder>
set -euo pipefail
build=${1:?build dir}
home=${2:?demo program folder}
src=$(cd "$(dirname "$0")/.." && pwd)

if [ -d "$home" ]; then
    echo "run-demo: using the existing program folder $home"
else
    mkdir -p "$home"
    cp -a "$src/demo/." "$home/"
    echo "run-demo: created the program folder $home from demo/"
fi
export KAVOX_HOME="$home"

# The programs that wardcore and the graphical module start come from the program folder: the
# plan program (wardview for PlanType=1, wardmap for PlanType=0) and the journal viewer wardlog
# ("База данных" on the page, the journal command of wardcore).
for program in wardview wardmap wardlog; do
    if [ -x "$build/bin/$program" ]; then
        ln -sfn "$build/bin/$program" "$home/$program"
    else
        echo "run-demo: no $program in $build/bin; the demo runs without it"
    fi
done

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    export QT_QPA_PLATFORM=offscreen
    echo "run-demo: no display: wardcore runs on the offscreen platform (no window is shown); stop it with Ctrl+C"
fi

# The demo's simulated devices are listed in <program folder>/devsim.script (devsim's script
# format); devsim serves them on pseudo-terminals linked as <program folder>/ports/COMn.
devsim_pid=""
devsim_out=""
stop_devsim() {
    if [ -n "$devsim_pid" ]; then
        kill "$devsim_pid" 2>/dev/null || true
        wait "$devsim_pid" 2>/dev/null || true
        devsim_pid=""
    fi
    if [ -n "$devsim_out" ]; then rm -f "$devsim_out"; fi
}
trap stop_devsim EXIT

if [ ! -x "$build/bin/devsim" ]; then
    echo "run-demo: no device simulator in $build/bin; starting none"
elif [ ! -f "$home/devsim.script" ]; then
    echo "run-demo: the demo complex lists no simulated devices ($home/devsim.script); starting none"
else
    devsim_out=$(mktemp)
    "$build/bin/devsim" --home "$home" --script "$home/devsim.script" >"$devsim_out" 2>&1 &
    devsim_pid=$!
    for _ in $(seq 100); do
        grep -q "devsim ready" "$devsim_out" && break
        kill -0 "$devsim_pid" 2>/dev/null || break
        sleep 0.1
    done
    if grep -q "devsim ready" "$devsim_out"; then
        echo "run-demo: device simulator running (pid $devsim_pid)"
        echo "run-demo: steer its devices with: $build/bin/devsim --home $home --ctl \"dev <line> <device> <setting>\"" \
            "(tools/devsim/README.md)"
        echo "run-demo: for example an alarm on sensor 1 of line 1: $build/bin/devsim --home $home --ctl \"dev 1 1 alarm on\"," \
            "and \"dev 1 1 alarm off\" to clear it (demo/README.txt)"
    else
        echo "run-demo: the device simulator did not start:" >&2
        cat "$devsim_out" >&2
        exit 1
    fi
fi

# wardcore runs as a child of this script, which passes a stop signal on to it (a SIGTERM makes
# it close cleanly: stop event, last-alive files, shared memory), then waits for its close.
"$build/bin/wardcore" &
wardcore_pid=$!
stop_wardcore() { kill -TERM "$wardcore_pid" 2>/dev/null || true; }
trap stop_wardcore INT TERM HUP
status=0
while kill -0 "$wardcore_pid" 2>/dev/null; do
    wait "$wardcore_pid" && status=0 || status=$?
done
# The graphical module started by wardcore (or restarted by its page, under the same name) ends
# with the demo; a stop signal makes it save its settings and plan first. wardmap closes by itself
# once wardcore is gone.
for pid in $(pgrep -f "^$home/wardview" || true); do kill -TERM "$pid" 2>/dev/null || true; done
exit "$status"
