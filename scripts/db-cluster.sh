#!/usr/bin/env bash
# Starts or stops a private three-node MariaDB Galera cluster on loopback: each node has its own
# data folder, socket (DIR/nodeN.sock), client port, replication, state-transfer ports.
#   db-cluster.sh start DIR [LOWER_CASE_TABLE_NAMES]   (creates the account velmarond/velmarond)
#   db-cluster.sh stop DIR
#   db-cluster.sh kill DIR N     (kills node N at once, as a crash would; tests of node loss)
#   db-cluster.sh servers DIR    (prints 127.0.0.1:P1,127.0.0.1:P2,127.0.0.1:P3)
# Ports are chosen free at start and kept in DIR/ports. State transfer is mariabackup's (rsync's
# fails with a permission error when the server runs as root).
set -euo pipefail
cmd=${1:?start|stop|kill|servers}; dir=${2:?data folder}
dir=$(mkdir -p "$dir" && cd "$dir" && pwd)
nodes=3

find_bin() { for b in "$@"; do command -v "$b" >/dev/null 2>&1 && { command -v "$b"; return; }; [ -x "/usr/sbin/$b" ] && { echo "/usr/sbin/$b"; return; }; done; return 1; }

# Four ports per node: client, group communication, incremental and full state transfer.
free_ports() {
  python3 - "$1" <<'EOF'
import socket, sys
held, ports = [], []
while len(ports) < int(sys.argv[1]):
    s = socket.socket(); s.bind(("127.0.0.1", 0)); held.append(s); ports.append(s.getsockname()[1])
for s in held: s.close()
print(" ".join(map(str, ports)))
EOF
}

servers() {
  local out=() i
  for i in $(seq 1 $nodes); do out+=("127.0.0.1:$(port_of "$i" 0)"); done
  (IFS=,; echo "${out[*]}")
}
port_of() { awk -v n="$1" -v k="$2" 'NR == n { print $(k + 1) }' "$dir/ports"; }

provider=""
for p in /usr/lib/galera/libgalera_smm.so /usr/lib/libgalera_smm.so /usr/lib64/galera-4/libgalera_smm.so; do
  [ -f "$p" ] && { provider=$p; break; }
done

start_node() {   # start_node N [--wsrep-new-cluster]
  local n=$1; shift
  local nd="$dir/node$n" port gport iport sport gcomm="" i
  port=$(port_of "$n" 0); gport=$(port_of "$n" 1); iport=$(port_of "$n" 2); sport=$(port_of "$n" 3)
  for i in $(seq 1 $nodes); do gcomm+="${gcomm:+,}127.0.0.1:$(port_of "$i" 1)"; done
  fast=()
  if [ "${VELMAROND_DB_FAST:-0}" = 1 ]; then
    fast=(--innodb-flush-method=nosync --skip-innodb-doublewrite --innodb-flush-log-at-trx-commit=0 --sync-frm=0)
  fi
  # The options live in the node's own file: the state-transfer script reads its [sst] part.
  # (The cluster name must stay short: Galera refuses names of more than 32 characters.)
  cat >"$nd/my.cnf" <<EOF
[mysqld]
datadir=$nd/data
socket=$dir/node$n.sock
pid-file=$nd/mysqld.pid
port=$port
bind-address=127.0.0.1
user=$(id -un)
lower-case-table-names=$lctn
character-set-server=latin1
innodb-buffer-pool-size=128M
innodb-flush-log-at-trx-commit=2
binlog-format=ROW
default-storage-engine=InnoDB
innodb-autoinc-lock-mode=2
log-error=$nd/error.log
wsrep-on=ON
wsrep-provider=$provider
wsrep-cluster-name=velmarond-$(printf %s "$dir" | md5sum | cut -c1-8)
wsrep-cluster-address=gcomm://$gcomm
wsrep-node-name=node$n
wsrep-node-address=127.0.0.1:$gport
wsrep-node-incoming-address=127.0.0.1:$port
wsrep-provider-options="gmcast.listen_addr=tcp://127.0.0.1:$gport;ist.recv_addr=127.0.0.1:$iport;gcache.size=64M;evs.inactive_timeout=PT6S;evs.suspect_timeout=PT3S;gmcast.peer_timeout=PT3S"
wsrep-sst-method=mariabackup
wsrep-sst-receive-address=127.0.0.1:$sport
wsrep-sst-auth=$(id -un):
wsrep-slave-threads=2
[sst]
sst-syslog=-1
EOF
  "$server" --defaults-file="$nd/my.cnf" "${fast[@]}" "$@" >/dev/null 2>&1 &
}

wait_synced() {   # wait_synced N
  local n=$1 state=""
  for _ in $(seq 1 480); do
    state=$("$client" --no-defaults -S "$dir/node$n.sock" -u"$(id -un)" -N -B \
      -e "select variable_value from information_schema.global_status where variable_name='WSREP_LOCAL_STATE_COMMENT'" 2>/dev/null || true)
    [ "$state" = Synced ] && return 0
    sleep 0.25
  done
  echo "cluster node $n did not join; see $dir/node$n/error.log" >&2
  tail -30 "$dir/node$n/error.log" >&2
  return 1
}

stop_node() {   # stop_node N [SIGNAL]
  local pidf="$dir/node$1/mysqld.pid" pid
  [ -f "$pidf" ] || return 0
  pid=$(cat "$pidf")
  kill -"${2:-TERM}" "$pid" 2>/dev/null || true
  for _ in $(seq 1 120); do kill -0 "$pid" 2>/dev/null || break; sleep 0.25; done
  rm -f "$pidf"
}

case "$cmd" in
start)
  lctn=${3:-1}
  [ -n "$provider" ] || { echo "Galera is not installed (Debian package galera-4)" >&2; exit 1; }
  command -v mariabackup >/dev/null 2>&1 || { echo "mariabackup is not installed (Debian package mariadb-backup)" >&2; exit 1; }
  server=$(find_bin mariadbd mysqld) || { echo "no MariaDB server installed" >&2; exit 1; }
  client=$(find_bin mariadb mysql)
  installer=$(find_bin mariadb-install-db mysql_install_db)
  ports=$(free_ports $((nodes * 4)))
  : >"$dir/ports"
  set -- $ports
  for n in $(seq 1 $nodes); do echo "$1 $2 $3 $4" >>"$dir/ports"; shift 4; done
  if [ ! -d "$dir/node1/data/mysql" ]; then
    # A new cluster: the first node founds it with the account, stops cleanly, and the other
    # nodes start from a copy of its data folder. They then join without a state transfer
    # (mariabackup's takes a minute a node on these machines); a node that falls behind later,
    # or lost its data, gets one from a donor.
    nd="$dir/node1"
    mkdir -p "$nd/data"
    "$installer" --no-defaults --datadir="$nd/data" --user="$(id -un)" \
      --auth-root-authentication-method=socket --skip-test-db >"$nd/install.log" 2>&1 \
      || { cat "$nd/install.log" >&2; exit 1; }
    start_node 1 --wsrep-new-cluster
    wait_synced 1
    "$client" --no-defaults -S "$dir/node1.sock" -u"$(id -un)" -e "
      CREATE USER IF NOT EXISTS 'velmarond'@'%' IDENTIFIED BY 'velmarond';
      CREATE USER IF NOT EXISTS 'velmarond'@'localhost' IDENTIFIED BY 'velmarond';
      GRANT ALL PRIVILEGES ON *.* TO 'velmarond'@'%' WITH GRANT OPTION;
      GRANT ALL PRIVILEGES ON *.* TO 'velmarond'@'localhost' WITH GRANT OPTION;" \
      || { echo "cluster node 1 refused the account; see $nd/error.log" >&2; exit 1; }
    stop_node 1
    for n in $(seq 2 $nodes); do
      mkdir -p "$dir/node$n"
      cp -a "$nd/data" "$dir/node$n/data"
      rm -f "$dir/node$n/data/gvwstate.dat" "$dir/node$n/data/galera.cache"
    done
  fi
  # The node stopped last founds the cluster again (stop takes node 1 down last).
  start_node 1 --wsrep-new-cluster
  wait_synced 1
  for n in $(seq 2 $nodes); do start_node "$n"; done
  for n in $(seq 2 $nodes); do wait_synced "$n"; done
  echo "MariaDB Galera cluster ready on $(servers) (sockets $dir/node*.sock)"
  ;;
stop)
  # The joiners first, the founder last, so that the last one down knows it was the last.
  if [ -f "$dir/ports" ]; then
    for n in $(seq $nodes -1 1); do stop_node "$n"; done
  fi
  ;;
kill)
  stop_node "${3:?node number}" KILL
  ;;
servers)
  servers
  ;;
*) echo "usage: $0 start DIR [LCTN] | stop DIR | kill DIR N | servers DIR" >&2; exit 2;;
esac
