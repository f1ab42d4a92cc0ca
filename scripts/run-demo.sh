#!/usr/bin/env bash
# Starts the demo complex: the demo program folder (made from demo/ when missing, kept when it
# exists), a private MariaDB server for its journal (data in <program folder>/mariadb, kept between
# runs), the device simulator for its ports when it is built, and wardcore in the foreground.
# The simulator and the database server are stopped by their process ids when wardcore ends.
#   bash scripts/run-demo.sh <build dir> <demo program folder>
# KAVOX_DEMO_MYSQL=external starts no database server and leaves [MYSQL] of kavox.ini as it is
# (for a journal on a MariaDB server of your own).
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

# The journal's database server: its own data folder in the program folder, a socket in a
# private temporary folder (a socket path is limited to 107 bytes), a free port of 127.0.0.1
# below 10000 (the largest port kavox.ini holds). Stopped by its process id: a SIGTERM makes it
# shut down cleanly; it is killed when it has not ended within a minute.
db_pid=""
db_run=""
stop_db() {
    if [ -n "$db_pid" ]; then
        kill -TERM "$db_pid" 2>/dev/null || true
        for _ in $(seq 600); do kill -0 "$db_pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$db_pid" 2>/dev/null || true
        wait "$db_pid" 2>/dev/null || true
        db_pid=""
    fi
    if [ -n "$db_run" ]; then rm -rf "$db_run"; db_run=""; fi
}
trap 'stop_devsim; stop_db' EXIT

find_program() {
    for p in "$@"; do
        command -v "$p" 2>/dev/null && return 0
        [ -x "/usr/sbin/$p" ] && { echo "/usr/sbin/$p"; return 0; }
    done
    return 1
}

start_db() {
    local mariadbd installdb client datadir port sock
    mariadbd=$(find_program mariadbd mysqld) || { echo "run-demo: no mariadbd (package mariadb-server)"; return 1; }
    installdb=$(find_program mariadb-install-db mysql_install_db) || { echo "run-demo: no mariadb-install-db"; return 1; }
    client=$(find_program mariadb mysql) || { echo "run-demo: no mariadb client (package mariadb-client)"; return 1; }
    [ -x "$build/bin/kavox-journal-db" ] || { echo "run-demo: no kavox-journal-db in $build/bin"; return 1; }
    datadir="$home/mariadb"
    if [ ! -d "$datadir/mysql" ]; then
        # The administrator is the system user's own account, reached through the socket only.
        "$installdb" --no-defaults --datadir="$datadir" --user="$(id -un)" \
            --auth-root-authentication-method=socket --auth-root-socket-user="$(id -un)" \
            >"$home/mariadb-install.log" 2>&1 || { cat "$home/mariadb-install.log"; return 1; }
        echo "run-demo: created the journal's database files in $datadir"
    fi
    port=$(python3 -c '
import socket
for p in range(3307, 10000):
    s = socket.socket()
    try:
        s.bind(("127.0.0.1", p)); print(p); break
    except OSError: pass
    finally: s.close()')
    [ -n "$port" ] || { echo "run-demo: no free port below 10000 for the database server"; return 1; }
    db_run=$(mktemp -d /tmp/kavox-demo-db.XXXXXX)
    sock="$db_run/mysqld.sock"
    "$mariadbd" --no-defaults --datadir="$datadir" --socket="$sock" --port="$port" --bind-address=127.0.0.1 \
        --user="$(id -un)" --pid-file="$db_run/mysqld.pid" --log-error="$home/mariadb.log" --skip-log-bin \
        --innodb-buffer-pool-size=64M </dev/null >/dev/null 2>&1 &
    db_pid=$!
    for _ in $(seq 600); do
        "$client" --no-defaults -u"$(id -un)" --socket="$sock" -e 'SELECT 1' >/dev/null 2>&1 && break
        kill -0 "$db_pid" 2>/dev/null || { echo "run-demo: the database server ended (see $home/mariadb.log)"; db_pid=""; return 1; }
        sleep 0.1
    done
    "$build/bin/kavox-journal-db" --home "$home" --socket "$sock" --port "$port" \
        --database kavox_demo --user kavox_demo || return 1
    echo "run-demo: journal database kavox_demo on MariaDB pid $db_pid, 127.0.0.1:$port, socket $sock," \
        "data in $datadir (log $home/mariadb.log)"
}

if [ "${KAVOX_DEMO_MYSQL:-own}" = external ]; then
    echo "run-demo: KAVOX_DEMO_MYSQL=external: no database server started; [MYSQL] of $home/kavox.ini is used as it is"
elif ! start_db; then
    stop_db
    echo "run-demo: the journal's database server could not be started; to use a MariaDB server of" \
        "your own, run with KAVOX_DEMO_MYSQL=external (README, \"The two commands\")" >&2
    exit 1
fi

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
echo "run-demo: wardcore running (pid $wardcore_pid)"
stop_wardcore() { kill -TERM "$wardcore_pid" 2>/dev/null || true; }
trap stop_wardcore INT TERM HUP
status=0
while kill -0 "$wardcore_pid" 2>/dev/null; do
    wait "$wardcore_pid" && status=0 || status=$?
done
# The graphical module started by wardcore (or restarted by its page, under the same name) ends
# with the demo; a stop signal makes it save its settings and plan first. wardmap closes by itself
# once wardcore is gone. A journal viewer opened from the demo ends too, before its database
# server does (on the way out).
for pid in $(pgrep -f "^$home/(wardview|wardlog)( |$)" || true); do kill -TERM "$pid" 2>/dev/null || true; done
exit "$status"
