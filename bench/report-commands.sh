#!/usr/bin/env bash
# The reports as whole velmarond-cli commands with their PDF, on the benchmark year and on ten
# years, for one or more builds run one after the other on the same server:
#
#   bench/report-commands.sh HOST:PORT BUILD [BUILD...]
#
# Prints, per build: every month report (June 2026: patrol, checkpoint, events, impacts,
# horizontal, tour, unchecked) at about 507,000 rows and at about 5,000,000 rows, in wall
# seconds (best of RUNS, default 3) and peak resident MB of the command, with the ratio of the
# two sizes; the year's tour report the same way; the movement filter keystroke (bench_reports
# keystroke, or the line of a whole bench_reports run of a build without that mode; KEYSTROKE=0
# leaves it out).
#
# The data: the database "velmarond_bench" of bench_reports (filled by the first build's
# bench_reports when it is missing), with a tour and its checkpoints added here, and
# "velmarond_bench10": that year and nine copies of it shifted 52 weeks back each (made here
# once, on the server, in a few minutes). Before each build runs, the indexes later builds add
# are taken off again, so every build meets the databases as an older installation left them
# (its own bootstrap, run once untimed, adds what it adds). PREPARE_ONLY=1 makes the data only.
set -euo pipefail
server=${1:?HOST:PORT}; shift
[ $# -gt 0 ] || { echo "give at least one build folder" >&2; exit 2; }
host=${server%:*}; port=${server##*:}
runs=${RUNS:-3}
sql() { mysql --no-defaults -h "$host" -P "$port" -uvelmarond -pvelmarond --batch --skip-column-names "$@"; }
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 TZ=UTC
work=$(mktemp -d /tmp/velmarond-reportbench.XXXXXX)
trap 'rm -rf "$work"' EXIT

# The indexes that the bootstrap adds for the reports (taken off before each build).
report_indexes=(ZamanTarihBasla TarihBaslaZaman)

first=$(cd "$1" && pwd)
rows=$(sql -e "select count(*) from velmarond_bench.gcdata" 2>/dev/null || echo 0)
if [ "${rows:-0}" -lt 400000 ]; then
  echo "filling the benchmark year (bench_reports visits)..."
  VELMAROND_TEST_DB="$server" "$first/bench/bench_reports" visits >/dev/null
fi

# A tour over the year's rounds (its start times catch the first patrollers' rounds) and the
# checkpoints the movements name, for the tour, unchecked and horizontal reports.
sql velmarond_bench <<'EOF'
insert into nokta (Kayitno, Kartno, Adi)
  select seq, concat('00B', 999 + seq), concat('Nokta ', seq) from seq_1_to_30
  where not exists (select 1 from nokta);
insert into turtanim (Kayitno, Adi, BaslaTol, BitTol, NoktaSay, EnFazla, Sirali)
  select 1, 'Gece Turu', 10, 15, 10, '01:30', 'H' from dual where not exists (select 1 from turtanim);
insert into tursaat (Kod, Saat, SaatNum)
  select '1', concat(lpad((seq * 200 + 10) div 60, 2, '0'), ':', lpad((seq * 200 + 10) mod 60, 2, '0')), seq * 200 + 10
  from seq_0_to_6 where not exists (select 1 from tursaat);
insert into turnoktalar (Sirano, Nokta, Kod)
  select seq, concat('Nokta ', seq), '1' from seq_1_to_10 where not exists (select 1 from turnoktalar);
EOF

rows10=$(sql -e "select count(*) from velmarond_bench10.gcdata" 2>/dev/null || echo 0)
if [ "${rows10:-0}" -lt 4500000 ]; then
  echo "making ten years (velmarond_bench10) from the benchmark year..."
  start=$(date +%s)
  sql -e "drop database if exists velmarond_bench10;
          create database velmarond_bench10 character set utf8mb4 collate utf8mb4_turkish_ci"
  for t in $(sql -e "select table_name from information_schema.tables where table_schema='velmarond_bench'"); do
    sql -e "create table velmarond_bench10.\`$t\` like velmarond_bench.\`$t\`"
    [ "$t" = gcdata ] || sql -e "insert into velmarond_bench10.\`$t\` select * from velmarond_bench.\`$t\`"
  done
  cols="Adi,Soyadi,AdSoyad,Kartno,Nokta,Tarih,Saat,GirisNum,Kayitno,Terminal,DevriyeTarih,Sure,Bilgi,Aciklama,Olay,Son,TarihBasla,SaatBasla,SaatBaslaN,Zaman"
  for y in 0 1 2 3 4 5 6 7 8 9; do
    d=$((y * 364))
    sql velmarond_bench10 -e "set unique_checks=0; start transaction;
      insert into gcdata (KIMLIK,$cols)
      select KIMLIK + $y * 10000000, Adi,Soyadi,AdSoyad,Kartno,Nokta, Tarih - interval $d day, Saat, GirisNum, Kayitno,
             Terminal, DevriyeTarih - interval $d day, Sure, Bilgi, Aciklama, Olay, Son, TarihBasla - interval $d day,
             SaatBasla, SaatBaslaN, Zaman - $d * 1440
      from velmarond_bench.gcdata; commit;"
  done
  sql velmarond_bench10 -e "analyze table gcdata" >/dev/null
  echo "  $(sql -e 'select count(*) from velmarond_bench10.gcdata') rows in $(( $(date +%s) - start )) s"
fi

[ "${PREPARE_ONLY:-0}" = 1 ] && exit 0

folder() {   # folder BUILD DATABASE: a program folder of BUILD's delivered files on DATABASE
  local f="$work/$(basename "$(dirname "$1")")-$(basename "$1")-$2"
  rm -rf "$f"; cp -r "$1/data" "$f"
  printf 'Bench@%s@velmarond@velmarond\n' "$server" >"$f/Connection.txt"
  printf '[Database]\nName=%s\n' "$2" >"$f/Settings.ini"
  echo "$f"
}

timed() {   # timed FOLDER ARGS...: "seconds peak-MB" of the best of $runs runs
  local f=$1; shift
  local best="" mb=0
  for _ in $(seq 1 "$runs"); do
    /usr/bin/time -f '%e %M' -o "$work/time" "$cli" --program-folder "$f" report "$@" --pdf "$work/out.pdf" \
      >/dev/null 2>"$work/err" || { echo "FAILED: report $*" >&2; cat "$work/err" >&2; }
    read -r s kb <"$work/time"
    if [ -z "$best" ] || awk -v a="$s" -v b="$best" 'BEGIN{exit !(a<b)}'; then best=$s; mb=$((kb / 1024)); fi
  done
  echo "$best $mb"
}

month=(--from "01.06.2026 00:00" --to "30.06.2026 23:59" --pen 0)
year=(--from "01.12.2025 00:00" --to "30.11.2026 23:59" --pen 0)
reports=(patrol checkpoint events impacts horizontal tour unchecked)

for b in "$@"; do
  build=$(cd "$b" && pwd); cli="$build/velmarond-cli"
  echo
  echo "== $build ($(git -C "$build/.." rev-parse --short HEAD 2>/dev/null || echo '?'))"
  for db in velmarond_bench velmarond_bench10; do
    for i in "${report_indexes[@]}"; do sql "$db" -e "alter table gcdata drop index if exists \`$i\`" 2>/dev/null || true; done
  done
  f1=$(folder "$build" velmarond_bench); f10=$(folder "$build" velmarond_bench10)
  # The bootstrap of each database once, untimed (it adds what this build adds).
  for f in "$f1" "$f10"; do
    s=$(date +%s.%N)
    "$cli" --program-folder "$f" bootstrap >/dev/null 2>&1 || true
    printf '  bootstrap of %s: %.1f s\n' "$(basename "$f")" "$(echo "$(date +%s.%N) - $s" | bc)"
  done
  printf '  %-28s %10s %8s %10s %8s %7s\n' "command (with PDF)" "507k s" "MB" "5M s" "MB" "5M/507k"
  for r in "${reports[@]}"; do
    extra=(); case $r in tour|unchecked) extra=(--tour "Gece Turu");; esac
    read -r s1 m1 < <(timed "$f1" "$r" "${month[@]}" "${extra[@]}")
    read -r s10 m10 < <(timed "$f10" "$r" "${month[@]}" "${extra[@]}")
    printf '  %-28s %10s %8s %10s %8s %7.2f\n' "$r, June" "$s1" "$m1" "$s10" "$m10" "$(echo "$s10 / $s1" | bc -l)"
  done
  read -r s1 m1 < <(timed "$f1" tour "${year[@]}" --tour "Gece Turu")
  read -r s10 m10 < <(timed "$f10" tour "${year[@]}" --tour "Gece Turu")
  printf '  %-28s %10s %8s %10s %8s %7.2f\n' "tour, the year" "$s1" "$m1" "$s10" "$m10" "$(echo "$s10 / $s1" | bc -l)"
  # The keystroke in the movement filter (two days of the benchmark year); KEYSTROKE=0 skips it.
  [ "${KEYSTROKE:-1}" = 1 ] || continue
  if out=$(VELMAROND_TEST_DB="$server" "$build/bench/bench_reports" keystroke 2>/dev/null) && grep -q keystroke <<<"$out"; then
    :
  else
    out=$(VELMAROND_TEST_DB="$server" "$build/bench/bench_reports" 2>/dev/null || true)
  fi
  grep -E 'keystroke|movement list refresh, two days' <<<"$out" | sed 's/^/  /'
done
