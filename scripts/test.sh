#!/usr/bin/env bash
# Sets everything up and runs every test: installs packages, builds, starts a private MariaDB
# server (its own data folder, socket and loopback port), runs CTest, builds and checks the
# Debian package (scripts/package-check.sh), stops the server. Then runs the database tests that
# matter most for a replicated cluster a second time against a private three-node Galera cluster
# (scripts/db-cluster.sh; started in the background while the first pass runs), with the
# workstations of each test spread over its nodes, and the node-loss test last (it kills nodes).
# VELMAROND_SKIP_CLUSTER=1 leaves the cluster pass out.
# Exits non-zero on any failure.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/build.sh"
build=${VELMAROND_BUILD_DIR:-$here/build}

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'; }

dbdir=$(mktemp -d /tmp/velmarond-testdb.XXXXXX)
dbdir0=$(mktemp -d /tmp/velmarond-testdb0.XXXXXX)
clusterdir=$(mktemp -d /tmp/velmarond-testcluster.XXXXXX)
cluster_pid=""
cleanup() {
  bash "$here/scripts/db-server.sh" stop "$dbdir" || true
  bash "$here/scripts/db-server.sh" stop "$dbdir0" || true
  [ -n "$cluster_pid" ] && wait "$cluster_pid" 2>/dev/null || true
  bash "$here/scripts/db-cluster.sh" stop "$clusterdir" || true
  rm -rf "$dbdir" "$dbdir0" "$clusterdir" "$clusterdir.log"
}
trap cleanup EXIT

export VELMAROND_DB_FAST=1
port=$(free_port)
bash "$here/scripts/db-server.sh" start "$dbdir" "$port" 1
# A second server that keeps the letter case of table names, as MySQL does on Linux.
port0=$(free_port)
bash "$here/scripts/db-server.sh" start "$dbdir0" "$port0" 0

if [ "${VELMAROND_SKIP_CLUSTER:-0}" != 1 ]; then
  bash "$here/scripts/db-cluster.sh" start "$clusterdir" 1 >"$clusterdir.log" 2>&1 &
  cluster_pid=$!
fi

export VELMAROND_TEST_DB="127.0.0.1:$port"
export VELMAROND_TEST_DB_CASE_KEEPING="127.0.0.1:$port0"
export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure -j 2 "$@"
# The Debian package, built from this build tree: its file list, and the programs run from it.
bash "$here/scripts/package-check.sh"

[ -n "$cluster_pid" ] || exit 0
if ! wait "$cluster_pid"; then
  cat "$clusterdir.log" >&2; rm -f "$clusterdir.log"; cluster_pid=""
  echo "the private Galera cluster did not start" >&2; exit 1
fi
cluster_pid=""; cat "$clusterdir.log"; rm -f "$clusterdir.log"
# The programs whose work a cluster changes: processing (exactly once, serialised runs), the
# record rules (keys of new records), the bootstrap (schema, engines, keys, server lists), the
# reports (scratch tables, two workstations), the tour definitions and the bulk store.
nodes=$(bash "$here/scripts/db-cluster.sh" servers "$clusterdir")
export VELMAROND_TEST_DB="${nodes%%,*}"
export VELMAROND_TEST_DB_NODES="$nodes"
export VELMAROND_TEST_DB_CLUSTER_DIR="$clusterdir"
# One test is left out there: it holds the lock row in an open transaction of its own, which a
# run on another node cannot see on any cluster; test_cluster checks the cluster's own claim.
GTEST_FILTER='-ProcessingFixture.BusyDatabaseIsReportedClearly' \
  ctest --output-on-failure -j 2 -R '^(test_processing|test_record_rules|test_bootstrap|test_reports|test_tour_definition|test_bulk_store|test_cli_process)$'
# Last: it kills nodes.
ctest --output-on-failure -R '^test_cluster$'
