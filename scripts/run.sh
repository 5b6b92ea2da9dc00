#!/usr/bin/env bash
# Sets everything up and starts Velmarond:
#  - installs the Debian packages it needs and builds it;
#  - prepares a program folder (.run/program) with the delivered files;
#  - starts a private MariaDB server (.run/db, loopback port 33306) unless --server is given;
#  - starts the reader simulator on a pseudo-terminal with a sample patrol unless --serial is given;
#  - starts the application, and stops the private server and the simulator when it ends.
#
# Options:
#   --server HOST[:PORT] --user USER     use a real MySQL/MariaDB server; the password comes from
#                                        the environment (VELMAROND_DB_PASSWORD) or, when that is
#                                        not set, from standard input (asked for on a terminal)
#   --serial /dev/ttyUSB0                use a real communication box on that port
#   --program-folder DIR                 another program folder
# A password is never taken from the command line: other users of the computer can read a
# process's arguments.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
server="" user="" password="" serial="" folder="$here/.run/program"
while [ $# -gt 0 ]; do
  case "$1" in
    --server) server=$2; shift 2;;
    --user) user=$2; shift 2;;
    --password|--password=*)
      echo "--password is not taken on the command line (others can read it there);" \
           "set VELMAROND_DB_PASSWORD or type the password when asked" >&2
      exit 2;;
    --serial) serial=$2; shift 2;;
    --program-folder) folder=$2; shift 2;;
    *) echo "unknown option $1" >&2; exit 2;;
  esac
done

if [ -n "$server" ]; then
  if [ -n "${VELMAROND_DB_PASSWORD+set}" ]; then
    password=$VELMAROND_DB_PASSWORD
  elif [ -t 0 ]; then
    read -rs -p "Password of $user on $server: " password || true
    echo >&2
  else
    IFS= read -r password || true
  fi
  case "$password" in
    *@*) echo "the password holds \"@\", which Connection.txt cannot store" >&2; exit 2;;
  esac
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<MSG
No display is available, so the Velmarond window cannot be shown.
Run it on a virtual display instead:   xvfb-run -a -s "-screen 0 1600x1000x24" scripts/run.sh
or use the command-line tool headless: build/velmarond-cli --program-folder .run/program bootstrap | poll | fetch | report ...
MSG
  exit 1
fi

bash "$here/scripts/build.sh" velmarond velmarond-cli velmarond-sim program_folder
build=${VELMAROND_BUILD_DIR:-$here/build}

mkdir -p "$folder"
# Delivered files; the installation's own files (Connection.txt, Settings.ini, Grid.ini) are kept.
cp -rn "$here/data/." "$folder/"

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -z "$server" ] && bash "$here/scripts/db-server.sh" stop "$here/.run/db" || true
}
trap cleanup EXIT

# Connection.txt holds a password: it is the owner's only (0600) from its first byte, before any
# program reads it (they warn about one that others may read). A file left by an older run, whatever
# its mode, is replaced.
write_connection() {
  rm -f "$folder/Connection.txt"
  (umask 077 && printf '%s\n' "$1" > "$folder/Connection.txt")
}

if [ -z "$server" ]; then
  bash "$here/scripts/db-server.sh" start "$here/.run/db" 33306 1
  write_connection 'Yerel@127.0.0.1:33306@velmarond@velmarond'
  # The first time, the private server gets a small demonstration site whose tags match the
  # simulator's sample patrol, and a site map (data/Harita/Kampus.png) with every checkpoint placed.
  if [ ! -e "$here/.run/db/seeded" ]; then
    "$build/velmarond-cli" --program-folder "$folder" bootstrap
    mariadb --no-defaults -S "$here/.run/db/mysqld.sock" -u"$(id -un)" vemar < "$here/tools/sample-site.sql"
    touch "$here/.run/db/seeded"
  fi
else
  write_connection "Sunucu@$server@$user@$password"
fi

settings="$folder/Settings.ini"
if [ -z "$serial" ]; then
  link="$here/.run/kutu"
  rm -f "$link"
  "$build/tools/velmarond-sim" --link "$link" --readings "$here/tools/sample-patrol.txt" \
      --generation 2 --shocks 10 --battery 4 --state "$here/.run/sim-state.json" &
  pids+=($!)
  for _ in $(seq 1 50); do [ -e "$link" ] && break; sleep 0.1; done
  serial="$link"
fi
python3 - "$settings" "$serial" <<'PY'
import configparser, sys
path, port = sys.argv[1], sys.argv[2]
cp = configparser.RawConfigParser(); cp.optionxform = str
cp.read(path)
if not cp.has_section("Device"): cp.add_section("Device")
cp.set("Device", "ExtraPorts", port)
with open(path, "w") as f: cp.write(f)
PY

"$build/velmarond" --program-folder "$folder"
