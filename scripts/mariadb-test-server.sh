#!/usr/bin/env bash
# Starts a private MariaDB server for the tests, in a temporary folder, on a free port and a
# socket, as the current user. Prints shell assignments for the test environment:
#   KAVOX_TEST_MYSQL_HOST, _PORT, _SOCKET, _USER, _PASSWORD, _PID, _DIR
# Usage: eval "$(scripts/mariadb-test-server.sh start)";  scripts/mariadb-test-server.sh stop PID DIR
set -euo pipefail

cmd=${1:-start}
if [ "$cmd" = stop ]; then
  pid=${2:?pid}; dir=${3:-}
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  fi
  [ -n "$dir" ] && [ -d "$dir" ] && rm -rf "$dir"
  exit 0
fi

find_bin() { for b in "$@"; do command -v "$b" >/dev/null 2>&1 && { command -v "$b"; return; }; [ -x "/usr/sbin/$b" ] && { echo "/usr/sbin/$b"; return; }; done; return 1; }
MARIADBD=$(find_bin mariadbd mysqld) || { echo "mariadb-test-server: no mariadbd" >&2; exit 1; }
INSTALLDB=$(find_bin mariadb-install-db mysql_install_db) || { echo "mariadb-test-server: no mariadb-install-db" >&2; exit 1; }
CLIENT=$(find_bin mariadb mysql) || { echo "mariadb-test-server: no mariadb client" >&2; exit 1; }

dir=$(mktemp -d /tmp/kavox-mariadb.XXXXXX)
user=$(id -un)
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')
sock="$dir/mysqld.sock"

"$INSTALLDB" --no-defaults --datadir="$dir/data" --user="$user" \
  --auth-root-authentication-method=normal >"$dir/install.log" 2>&1 || {
  cat "$dir/install.log" >&2; exit 1; }
"$MARIADBD" --no-defaults --datadir="$dir/data" --socket="$sock" --port="$port" \
  --bind-address=127.0.0.1 --user="$user" --pid-file="$dir/mysqld.pid" \
  --log-error="$dir/error.log" --skip-log-bin --innodb-buffer-pool-size=64M \
  --max-connections=400 </dev/null >/dev/null 2>&1 &
pid=$!

for _ in $(seq 1 300); do
  if "$CLIENT" --no-defaults -uroot --socket="$sock" -e 'SELECT 1' >/dev/null 2>&1; then break; fi
  if ! kill -0 "$pid" 2>/dev/null; then cat "$dir/error.log" >&2; exit 1; fi
  sleep 0.1
done

password="kavox_test_pw"
"$CLIENT" --no-defaults -uroot --socket="$sock" <<SQL
DELETE FROM mysql.global_priv WHERE User='';
FLUSH PRIVILEGES;
CREATE USER 'kavox'@'localhost' IDENTIFIED BY '$password';
CREATE USER 'kavox'@'127.0.0.1' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON *.* TO 'kavox'@'localhost' WITH GRANT OPTION;
GRANT ALL PRIVILEGES ON *.* TO 'kavox'@'127.0.0.1' WITH GRANT OPTION;
FLUSH PRIVILEGES;
SQL

cat <<ENV
export KAVOX_TEST_MYSQL_HOST=127.0.0.1
export KAVOX_TEST_MYSQL_PORT=$port
export KAVOX_TEST_MYSQL_SOCKET=$sock
export KAVOX_TEST_MYSQL_USER=kavox
export KAVOX_TEST_MYSQL_PASSWORD=$password
export KAVOX_TEST_MYSQL_PID=$pid
export KAVOX_TEST_MYSQL_DIR=$dir
ENV
