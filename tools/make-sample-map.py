#!/usr/bin/env python3
"""Draws the demonstration site's map, data/Harita/Kampus.png, a made-up campus of our own,
and says where each checkpoint of tools/make-sample-site.py stands on it (picture pixels).
Needs ImageMagick's `convert` (Debian package imagemagick) and the DejaVu fonts; run it only
to change the map: the picture is delivered with the program."""
import subprocess
from pathlib import Path

W, H = 1400, 900
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

# Checkpoint -> (x, y) on the map.
POSITIONS = {
    "Ana Kapı": (700, 852), "Otopark Giriş": (430, 700), "Otopark Çıkış": (250, 560),
    "A Blok Giriş": (630, 622), "A Blok Çatı": (600, 470), "B Blok Giriş": (990, 622),
    "B Blok Arka": (990, 418), "Yemekhane": (600, 332), "Kazan Dairesi": (810, 282),
    "Jeneratör": (905, 250), "Depo 1": (1075, 202), "Depo 2": (1245, 202), "Arşiv": (130, 120),
    "Laboratuvar": (330, 120), "Sunucu Odası": (240, 190), "Yangın Merdiveni": (762, 520),
    "Bahçe Kapısı": (48, 430), "Çocuk Parkı": (240, 400), "Spor Salonu": (1178, 385),
    "Havuz": (1250, 580), "Trafo": (955, 320), "Su Deposu": (1250, 745), "Güney Duvarı": (1000, 852),
    "Doğu Duvarı": (1352, 300), "Kuzey Duvarı": (700, 48), "Batı Duvarı": (48, 230),
    "Yük Rampası": (1120, 700), "Kargo Kapısı": (1352, 770), "Nöbet Kulübesi": (780, 812),
    "Yönetim Binası": (240, 282),
}

# Buildings and areas: (x0, y0, x1, y1, fill, label)
AREAS = [
    (80, 540, 430, 820, "#c9c9c9", "OTOPARK"),
    (100, 330, 380, 480, "#b5dba0", "Çocuk Parkı"),
    (1170, 520, 1330, 640, "#8cc8ef", "Havuz"),
]
BUILDINGS = [
    (80, 80, 400, 280, "Yönetim Binası"),
    (500, 420, 760, 620, "A Blok"),
    (860, 420, 1120, 620, "B Blok"),
    (500, 200, 700, 330, "Yemekhane"),
    (760, 200, 860, 280, "Kazan D."),
    (880, 200, 960, 250, "Jen."),
    (1000, 90, 1150, 200, "Depo 1"),
    (1170, 90, 1320, 200, "Depo 2"),
    (1180, 300, 1320, 470, "Spor Salonu"),
    (1040, 660, 1200, 760, "Yükleme"),
    (740, 780, 820, 830, "Nöbet"),
]


def main():
    out = Path(__file__).resolve().parent.parent / "data" / "Harita" / "Kampus.png"
    out.parent.mkdir(parents=True, exist_ok=True)
    cmd = ["convert", "-size", f"{W}x{H}", "xc:#e8efd8"]
    # Lawn inside the wall, the wall itself.
    cmd += ["-fill", "#dfe9c8", "-stroke", "#6b6b6b", "-strokewidth", "8",
            "-draw", f"rectangle 44,44 {W - 44},{H - 44}"]
    # Roads.
    cmd += ["-stroke", "#b8b8b0", "-strokewidth", "34", "-fill", "none",
            "-draw", "line 700,856 700,370", "-draw", "line 90,370 1330,370",
            "-draw", "line 460,370 460,680", "-draw", "line 700,680 1330,680",
            "-draw", "line 1340,770 1200,770"]
    cmd += ["-stroke", "#ffffff", "-strokewidth", "2",
            "-draw", "line 700,850 700,376", "-draw", "line 96,370 1324,370"]
    for x0, y0, x1, y1, fill, _ in AREAS:
        cmd += ["-stroke", "#7a7a7a", "-strokewidth", "2", "-fill", fill, "-draw", f"rectangle {x0},{y0} {x1},{y1}"]
    # Parking bays.
    for i in range(8):
        x = 100 + i * 40
        cmd += ["-stroke", "#ffffff", "-strokewidth", "2", "-draw", f"line {x},600 {x},650",
                "-draw", f"line {x},710 {x},760"]
    for x0, y0, x1, y1, _ in BUILDINGS:
        cmd += ["-stroke", "#4d4d4d", "-strokewidth", "3", "-fill", "#d9c7a7",
                "-draw", f"rectangle {x0},{y0} {x1},{y1}"]
    # Water tank and transformer.
    cmd += ["-stroke", "#3f6f8f", "-strokewidth", "3", "-fill", "#a8d0ea", "-draw", "circle 1250,745 1250,790",
            "-stroke", "#555555", "-fill", "#f2d15c", "-draw", "rectangle 935,300 975,340"]
    # Trees along the west side.
    for y in range(320, 520, 45):
        cmd += ["-stroke", "#3d6b2c", "-strokewidth", "1", "-fill", "#5f9a45", "-draw", f"circle 420,{y} 420,{y + 14}"]
    # Labels.
    cmd += ["-stroke", "none", "-fill", "#2b2b2b", "-font", BOLD, "-pointsize", "17"]
    for x0, y0, x1, y1, label in BUILDINGS:
        cmd += ["-gravity", "NorthWest", "-annotate", f"+{x0 + 8}+{y0 + 8}", label]
    for x0, y0, x1, y1, _, label in AREAS:
        cmd += ["-annotate", f"+{x0 + 8}+{y0 + 8}", label]
    cmd += ["-font", FONT, "-pointsize", "15", "-fill", "#444444",
            "-annotate", "+712+866", "ANA GİRİŞ",
            "-annotate", f"+{W - 300}+{H - 28}", "Merkez Kampüs — örnek harita",
            "-annotate", "+60+14", "K ↑"]
    cmd += ["-strip", str(out)]
    subprocess.run(cmd, check=True)
    print(out)


if __name__ == "__main__":
    main()
