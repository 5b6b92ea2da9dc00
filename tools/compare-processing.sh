#!/usr/bin/env bash
# Processes the same pending files with two builds' velmarond-cli into two databases on the
# same data, then compares the databases row for row (mysqldump --order-by-primary of gcdata,
# devriye and tanimsizkartlar, the ledger without its moment of processing, CHECKSUM TABLE),
# the command's summaries, the rejected lines and what is left of the pending file.
#
#   tools/compare-processing.sh OLD_BUILD NEW_BUILD [OUT_DIR]
#
# The files: tools/make-pending-files.py, processed in order on a database that holds 100,000
# movement rows of the weeks before (overlapping the first download's first days) and a
# KartAralik of 2 minutes. A private server is started and stopped by this script. Exits 1 on
# any difference.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
old=$(cd "${1:?old build folder}" && pwd); new=$(cd "${2:?new build folder}" && pwd)
here=${3:-$(mktemp -d /tmp/velmarond-compare-processing.XXXXXX)}
mkdir -p "$here"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')
dbdir=$(mktemp -d /tmp/velmarond-processingdb.XXXXXX)
trap 'bash "$src/scripts/db-server.sh" stop "$dbdir"; rm -rf "$dbdir"' EXIT
VELMAROND_DB_FAST=1 bash "$src/scripts/db-server.sh" start "$dbdir" "$port" 1 >/dev/null
python3 "$src/tools/make-pending-files.py" "$here"
M="mysql -h127.0.0.1 -P$port -uvelmarond -pvelmarond --batch --raw"
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 TZ=UTC
rm -rf $here/out; mkdir -p $here/out
for which in old new; do
  build=$old; [ $which = new ] && build=$new
  db=cmp_$which
  $M -e "drop database if exists $db"
  f=$here/out/$which-folder; rm -rf $f; cp -r $src/data $f; mkdir -p $f/Backups
  printf 'Compare@127.0.0.1:%s@velmarond@velmarond\n' "$port" >$f/Connection.txt; chmod 600 $f/Connection.txt
  printf '[Database]\nName=%s\n' "$db" >$f/Settings.ini
  $build/velmarond-cli --program-folder $f bootstrap >/dev/null
  $M $db -e "insert into terminal (Kayitno, Terminal, KartAralik, SilmeDurum) values (1, 'T1', 2, 'H');
    insert into devriye (Kayitno, Kartno, Adi, Soyadi) values (1,'0000A00001','Ahmet','Kaya'),(2,'0000A00002','Mehmet','Demir'),
      (3,'0000A00003','Ayşe','Şahin'),(4,'0000A00004','Fatma','Çelik'),(5,'0000A00005','Mustafa','Öztürk'),(6,null,'Kartsız','Kişi');
    insert into olay (Kayitno, Kartno, Adi) values (1,'0000E00000','Yangın'),(2,'0000e00001','Su Baskını'),(3,'0000E00002','Kapı Açık');"
  for i in $(seq 0 29); do $M $db -e "insert into nokta (Kayitno, Kartno, Adi, IlkNokta) values ($((i+1)), '$(printf '00000C%04X' $i)', 'Nokta $i', 'H')"; done
  # movement rows of the weeks before, up to the first download's third day, made as the
  # processing benchmark makes its year
  $M $db -e "set @base=$(( (46328 - 13) * 1440 )), @step=15*1440/100000, @cps=30, @pats=5;
    insert into gcdata (KIMLIK, Adi, Soyadi, AdSoyad, Kartno, Nokta, Tarih, Saat, GirisNum, Kayitno, Terminal,
      DevriyeTarih, Sure, Olay, Son, TarihBasla, SaatBasla, SaatBaslaN, Zaman)
    select seq, concat('Adi', mod(floor(seq/32), @pats)), concat('Soyadi', mod(floor(seq/32), @pats)), 'x',
      concat('00000C', lpad(hex(mod(seq, @cps)), 4, '0')), concat('Nokta ', mod(seq, @cps)),
      date('1899-12-30') + interval floor((@base + floor(seq*@step)) / 1440) day,
      concat(lpad(floor(mod(@base + floor(seq*@step), 1440) / 60), 2, '0'), ':', lpad(mod(@base + floor(seq*@step), 60), 2, '0')),
      nullif(mod(@base + floor(seq*@step), 1440), 0), mod(floor(seq/32), @pats) + 1, 'T1',
      '1899-12-30' + interval (@base + floor(floor(seq/32)*32*@step)) minute,
      if(mod(seq, 32) = 31, '00:10', '00:05'), if(mod(seq, 97) = 0, 'Olay', null), if(mod(seq, 97) = 0, '', 'E'),
      date('1899-12-30') + interval floor((@base + floor(floor(seq/32)*32*@step)) / 1440) day, '00:00', 0,
      @base + floor(seq*@step) from seq_1_to_100000"
  for p in $here/1-week-first.txt $here/2-week-second.txt $here/3-week-first-again.txt $here/4-second-reader.txt $here/5-events.txt $here/6-bench.txt; do
    cp $p $f/Backups/Bilgi.txt
    # a round left active by an outside edit, in the middle of one file
    [ "$(basename $p)" = 5-events.txt ] && $M $db -e "update devriye set Aktif='E', Tarih='2026-11-08', Saat='23:30' where Kayitno=6"
    $build/velmarond-cli --program-folder $f process 2>/dev/null | grep -v "^Processed" | sed "s|$f|FOLDER|g" >>$here/out/$which-stdout.txt || true
    cat $f/Backups/Bilgi.txt >>$here/out/$which-left.txt
  done
  cut -f2- $f/Backups/Hatali.txt | sed "s|$f|FOLDER|g" >$here/out/$which-hatali.txt 2>/dev/null || true
  for t in gcdata devriye tanimsizkartlar; do
    mysqldump -h127.0.0.1 -P$port -uvelmarond -pvelmarond --skip-dump-date --order-by-primary --skip-comments --compact --no-create-info $db $t >$here/out/$which-$t.sql
  done
  # the ledger without the moment of processing (Islendi)
  $M $db -e "select hex(Terminal), Kartno, Zaman, Sonuc, Tanimsiz from islenenokumalar order by Terminal, Kartno, Zaman" >$here/out/$which-ledger.txt
  $M $db -e "checksum table gcdata, devriye, tanimsizkartlar extended" | sed "s/$db\.//" >$here/out/$which-checksum.txt
done
cd $here/out
rc=0
for x in stdout.txt left.txt hatali.txt gcdata.sql devriye.sql tanimsizkartlar.sql ledger.txt checksum.txt; do
  if cmp -s old-$x new-$x; then echo "identical: $x ($(wc -c <new-$x) bytes)"; else echo "DIFFERENT: $x"; rc=1; fi
done
cat new-checksum.txt
exit $rc
