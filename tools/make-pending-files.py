#!/usr/bin/env python3
# Pending readings files for comparing two builds' processing (tools/compare-processing.sh):
# a realistic week of downloads in parts (rounds around the clock and over midnight, repeats,
# events, impacts, unknown cards, bad lines, a part downloaded twice, a second reader, events
# on stored rows), and a file of the processing benchmark's kind (7200 readings).
#   make-pending-files.py OUT_DIR
import random, datetime, sys
out = sys.argv[1]
rng = random.Random(20261102)
P = ["0000A%05X" % i for i in range(1, 6)]
C = ["00000C%04X" % i for i in range(30)]
E = ["0000E%05X" % i for i in range(3)]
IMPACT = "FFCCCCAAAA"

def line(term, card, t):
    return "%s,%s,1 %s" % (term, card, t.strftime("%Y/%m/%d %H:%M:%S"))

def week(start, days, term):
    lines = []
    t0 = datetime.datetime.combine(start, datetime.time(0, 7))
    # a few readings before any card of this download
    lines.append(line(term, C[3], t0 - datetime.timedelta(minutes=3)))
    t = t0
    end = t0 + datetime.timedelta(days=days)
    r = 0
    while t < end:
        lines.append(line(term, P[r % 5], t))
        u = t
        for c in range(30):
            u += datetime.timedelta(seconds=50 + rng.randrange(90))
            lines.append(line(term, C[c], u))
            d = rng.randrange(100)
            if d < 4:
                lines.append(line(term, C[c], u + datetime.timedelta(seconds=20)))
            elif d < 7:
                lines.append(line(term, C[c], u + datetime.timedelta(seconds=130)))
            elif d < 10:
                lines.append(line(term, E[rng.randrange(3)], u + datetime.timedelta(seconds=25)))
            elif d < 12:
                lines.append(line(term, IMPACT, u + datetime.timedelta(seconds=35)))
            elif d < 14:
                lines.append(line(term, "ABCD%06X" % rng.randrange(40), u))
            elif d < 15:
                lines.append(line(term, C[(c + 7) % 30], u + datetime.timedelta(seconds=40)))
        if rng.randrange(10) == 0:
            lines.append(line(term, E[0], u + datetime.timedelta(minutes=90)))
        t += datetime.timedelta(minutes=100 + rng.randrange(40))
        r += 1
    return lines

w = week(datetime.date(2026, 11, 2), 7, "T1")
half = len(w) // 2
f1 = w[:half]
f2 = w[half - 60:] + ["garbage line", "T1,00000C0001,1 2026/11/31 10:00:00", "T1,ZZZZ,1 2026/11/05 10:00:00",
                      "T1,00000C0002,1 1999/11/05 10:00:00", "T1,00000C0002,1 2026/11/05 25:00:00"]
# a second reader's download of the same days, events at midnight, and one day with nothing before it
t2 = week(datetime.date(2026, 11, 4), 2, "T2")
ev = [line("T1", E[1], datetime.datetime(2026, 11, 9, 0, 1)), line("T1", E[2], datetime.datetime(2026, 10, 25, 3, 0)),
      line("T1", E[0], datetime.datetime(2026, 10, 1, 3, 0)), line("T1", IMPACT, datetime.datetime(2026, 11, 9, 0, 2)),
      line("", C[5], datetime.datetime(2026, 11, 9, 0, 3))]
files = {"1-week-first": f1, "2-week-second": f2, "3-week-first-again": f1, "4-second-reader": t2, "5-events": ev}
for name, ls in files.items():
    with open("%s/%s.txt" % (out, name), "w", newline="") as f:
        f.write("".join(l + "\r\n" for l in ls))

# the benchmark's kind of file: 7200 readings of rounds by 5 patrollers over 30 checkpoints
b = []
t = datetime.datetime(2026, 11, 16, 0, 5)
while len(b) < 7200:
    b.append(line("T1", P[len(b) % 5], t))
    u = t
    for c in range(30):
        if len(b) >= 7200: break
        u += datetime.timedelta(seconds=60 + rng.randrange(60))
        b.append(line("T1", C[c], u))
        d = rng.randrange(100)
        if d < 3: b.append(line("T1", C[c], u + datetime.timedelta(seconds=10)))
        elif d < 5: b.append(line("T1", E[rng.randrange(3)], u + datetime.timedelta(seconds=20)))
        elif d < 6: b.append(line("T1", IMPACT, u + datetime.timedelta(seconds=30)))
        elif d < 7: b.append(line("T1", "ABCDEF%04X" % rng.randrange(65536), u))
    t += datetime.timedelta(minutes=7 * 1440 // 225)
with open("%s/6-bench.txt" % out, "w", newline="") as f:
    f.write("".join(l + "\r\n" for l in b[:7200]))
