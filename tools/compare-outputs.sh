#!/usr/bin/env bash
# Runs the command-line reports of two builds on the same data and compares what they write:
# CSV and counters byte for byte, PDF as its text (pdftotext -layout), .xlsx as its sheet XML.
#
#   tools/compare-outputs.sh OLD_BUILD NEW_BUILD [OUT_DIR]
#
# The data: the realistic week of the tour tests (test_tour_week, its database kept) and the
# benchmark year (tour_report_bench --keep). NEW_BUILD's test and benchmark programs make them
# on a private server that this script starts and stops. Exits 1 on any difference.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
old=$(cd "${1:?old build folder}" && pwd); new=$(cd "${2:?new build folder}" && pwd)
out=${3:-$(mktemp -d /tmp/velmarond-compare.XXXXXX)}
mkdir -p "$out"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')
db=$(mktemp -d /tmp/velmarond-comparedb.XXXXXX)
trap 'bash "$here/scripts/db-server.sh" stop "$db"; rm -rf "$db"' EXIT
VELMAROND_DB_FAST=1 bash "$here/scripts/db-server.sh" start "$db" "$port" 1 >/dev/null
server="127.0.0.1:$port"
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 TZ=UTC

# The week: the tour week test with its database kept.
week=$(VELMAROND_TEST_DB="$server" VELMAROND_KEEP_TEST_DB=1 "$new/tests/test_tour_week" 2>&1 >/dev/null \
       | sed -n 's/^kept test database //p' | tail -n 1)
[ -n "$week" ] || { echo "the week's database was not made" >&2; exit 1; }
# The year: the tour report benchmark's database, kept.
BENCH_DAYS=30 "$new/bench/tour_report_bench" --db "$server" --keep >"$out/bench.txt" 2>&1 || { cat "$out/bench.txt" >&2; exit 1; }
year=vbench_tour

folder() {   # folder NAME DATABASE BUILD: a program folder of BUILD's delivered files on DATABASE
  local f="$out/$1"
  rm -rf "$f"; cp -r "$3/data" "$f"
  printf 'Compare@%s@velmarond@velmarond\n' "$server" >"$f/Connection.txt"
  printf '[Database]\nName=%s\n' "$2" >"$f/Settings.ini"
  echo "$f"
}

run() {   # run WHICH BUILD DATABASE TAG ARGS...: one report, every output kept under OUT/WHICH/TAG
  local which=$1 build=$2 database=$3 tag=$4; shift 4
  local f; f=$(folder "$which-$tag-folder" "$database" "$build")
  local d="$out/$which/$tag"; mkdir -p "$d"
  "$build/velmarond-cli" --program-folder "$f" report "$@" --csv "$d/out.csv" --xlsx "$d/out.xlsx" --pdf "$d/out.pdf" \
    2>"$out/$which-$tag.stderr" | grep -v '^\(PDF\|Workbook\|CSV\) written' >"$d/stdout.txt" || true
  # The print date in the page footers is the moment of the run: it is the one text that may differ.
  [ -f "$d/out.pdf" ] && pdftotext -layout "$d/out.pdf" - \
    | sed -E 's/(Yazdırma tarihi: )[0-9.]+ [0-9:]+/\1<print date>/' >"$d/pdf.txt"
  [ -f "$d/out.xlsx" ] && (mkdir -p "$d/xlsx" && cd "$d/xlsx" && unzip -qo ../out.xlsx 'xl/worksheets/*' 'xl/sharedStrings.xml' 2>/dev/null || true)
  rm -f "$d/out.pdf" "$d/out.xlsx"
}

both() { run old "$old" "$@"; run new "$new" "$@"; }

weekRange=(--from "07.12.2026 00:00" --to "13.12.2026 23:59" --pen 0)
both "$week" week-tour-dis tour --tour "Dış Çevre" "${weekRange[@]}"
both "$week" week-tour-bina tour --tour "Bina İçi" "${weekRange[@]}"
both "$week" week-tour-otopark tour --tour "Otopark" "${weekRange[@]}"
both "$week" week-unchecked unchecked --tour "Dış Çevre" "${weekRange[@]}"
both "$week" week-patrol patrol "${weekRange[@]}"
both "$week" week-movements movements --from "07.12.2026 00:00" --to "13.12.2026 23:59"
yearRange=(--from "01.01.2026 00:00" --to "31.12.2026 23:59" --pen 0)
both "$year" year-tour tour --tour Saatlik "${yearRange[@]}"
both "$year" year-unchecked unchecked --tour Saatlik "${yearRange[@]}"
both "$year" year-patrol patrol "${yearRange[@]}"

if diff -r "$out/old" "$out/new" >"$out/diff.txt"; then
  echo "identical: $(find "$out/new" -type f | wc -l) files in $out/new"
else
  echo "DIFFERENT (see $out/diff.txt):"; head -40 "$out/diff.txt"; exit 1
fi
