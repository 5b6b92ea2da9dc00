#!/usr/bin/env bash
# Installs the Debian packages Velmarond needs to build, run and test.
# Safe to run again: packages already present are skipped.
set -euo pipefail

PKGS=(
  g++ cmake ninja-build pkg-config ccache python3
  qt6-base-dev qt6-base-dev-tools libgl-dev libqt6sql6-mysql qt6-serialport-dev qt6-5compat-dev qt6-translations-l10n
  libxlsxwriter-dev libshp-dev zlib1g-dev
  libgtest-dev googletest libbenchmark-dev
  mariadb-server mariadb-client libmariadb-dev
  galera-4 mariadb-backup socat   # the private three-node cluster the database tests also run on
  xvfb xauth fonts-dejavu-core poppler-utils unzip
  qpdf ghostscript   # readers beside poppler that the PDF tests check the reports' files with
  libreoffice-calc-nogui   # an independent reader of the workbooks (row fills) in the tests
  libcurl4-openssl-dev   # reports sent by e-mail (SMTP with TLS)
  dpkg-dev lintian   # the Debian package: its dependencies (dpkg-shlibdeps) and its check
  systemd man-db groff-base   # systemd-analyze verify of the shipped units (no systemd need run); man page checks
  python3-aiosmtpd openssl   # the local SMTP server the e-mail test talks to, and its certificate
)

missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
  # The Debian package starts a system-wide server; Velmarond runs its own private one.
  if command -v systemctl >/dev/null 2>&1 && systemctl is-active --quiet mariadb 2>/dev/null; then
    $SUDO systemctl stop mariadb || true
  fi
fi
