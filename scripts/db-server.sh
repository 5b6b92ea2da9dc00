#!/usr/bin/env bash
# Starts or stops a private MariaDB server: its own data folder, socket and loopback port.
#   db-server.sh start DIR PORT [LOWER_CASE_TABLE_NAMES]   (creates the account velmarond/velmarond)
#   db-server.sh stop DIR
set -euo pipefail
cmd=${1:?start|stop}; dir=${2:?data folder}
dir=$(mkdir -p "$dir" && cd "$dir" && pwd)
sock="$dir/mysqld.sock"; pidf="$dir/mysqld.pid"

find_bin() { for b in "$@"; do command -v "$b" >/dev/null 2>&1 && { command -v "$b"; return; }; [ -x "/usr/sbin/$b" ] && { echo "/usr/sbin/$b"; return; }; done; return 1; }

case "$cmd" in
start)
  port=${3:?port}; lctn=${4:-1}
  # VELMAROND_DB_FAST=1 (tests): skip disk flushes; a crash may lose data, which tests do not mind.
  fast=()
  if [ "${VELMAROND_DB_FAST:-0}" = 1 ]; then
    fast=(--innodb-flush-method=nosync --skip-innodb-doublewrite --innodb-flush-log-at-trx-commit=0 --sync-frm=0)
  fi
  server=$(find_bin mariadbd mysqld) || { echo "no MariaDB server installed" >&2; exit 1; }
  if [ ! -d "$dir/data/mysql" ]; then
    mkdir -p "$dir/data"
    installer=$(find_bin mariadb-install-db mysql_install_db)
    "$installer" --no-defaults --datadir="$dir/data" --user="$(id -un)" \
      --auth-root-authentication-method=socket --skip-test-db >"$dir/install.log" 2>&1 \
      || { cat "$dir/install.log" >&2; exit 1; }
  fi
  "$server" --no-defaults --datadir="$dir/data" --socket="$sock" --pid-file="$pidf" \
    --port="$port" --bind-address=127.0.0.1 --user="$(id -un)" \
    --lower-case-table-names="$lctn" --character-set-server=latin1 \
    --skip-log-bin --innodb-buffer-pool-size=256M --innodb-flush-log-at-trx-commit=2 \
    --log-error="$dir/error.log" "${fast[@]}" >/dev/null 2>&1 &
  client=$(find_bin mariadb mysql)
  for _ in $(seq 1 120); do
    "$client" --no-defaults -S "$sock" -u"$(id -un)" -e 'select 1' >/dev/null 2>&1 && break
    sleep 0.25
  done
  "$client" --no-defaults -S "$sock" -u"$(id -un)" -e "
    CREATE USER IF NOT EXISTS 'velmarond'@'%' IDENTIFIED BY 'velmarond';
    CREATE USER IF NOT EXISTS 'velmarond'@'localhost' IDENTIFIED BY 'velmarond';
    GRANT ALL PRIVILEGES ON *.* TO 'velmarond'@'%' WITH GRANT OPTION;
    GRANT ALL PRIVILEGES ON *.* TO 'velmarond'@'localhost' WITH GRANT OPTION;" \
    || { echo "private MariaDB server did not start; see $dir/error.log" >&2; tail -20 "$dir/error.log" >&2; exit 1; }
  echo "MariaDB ready on 127.0.0.1:$port (socket $sock)"
  ;;
stop)
  if [ -f "$pidf" ]; then
    pid=$(cat "$pidf"); kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 80); do kill -0 "$pid" 2>/dev/null || break; sleep 0.25; done
  fi
  ;;
*) echo "usage: $0 start DIR PORT [LCTN] | stop DIR" >&2; exit 2;;
esac
