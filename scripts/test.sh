#!/usr/bin/env bash
# Sets everything up and runs every test: installs packages, builds, starts a private MariaDB
# server (its own data folder, socket and loopback port), runs CTest, builds and checks the
# Debian package (scripts/package-check.sh), stops the server.
# Exits non-zero on any failure.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/build.sh"
build=${VELMAROND_BUILD_DIR:-$here/build}

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'; }

dbdir=$(mktemp -d /tmp/velmarond-testdb.XXXXXX)
dbdir0=$(mktemp -d /tmp/velmarond-testdb0.XXXXXX)
cleanup() {
  bash "$here/scripts/db-server.sh" stop "$dbdir" || true
  bash "$here/scripts/db-server.sh" stop "$dbdir0" || true
  rm -rf "$dbdir" "$dbdir0"
}
trap cleanup EXIT

export VELMAROND_DB_FAST=1
port=$(free_port)
bash "$here/scripts/db-server.sh" start "$dbdir" "$port" 1
# A second server that keeps the letter case of table names, as MySQL does on Linux.
port0=$(free_port)
bash "$here/scripts/db-server.sh" start "$dbdir0" "$port0" 0

export VELMAROND_TEST_DB="127.0.0.1:$port"
export VELMAROND_TEST_DB_CASE_KEEPING="127.0.0.1:$port0"
export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure -j 2 "$@"
# The Debian package, built from this build tree: its file list, and the programs run from it.
bash "$here/scripts/package-check.sh"
