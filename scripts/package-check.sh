#!/usr/bin/env bash
# Builds the Debian package from the build tree and checks it: its file list (dpkg-deb -c),
# then, extracted into a temporary root, `velmarond-cli --version`, its systemd units
# (systemd-analyze verify) and `velmarond-cli
# bootstrap` against the server named by VELMAROND_TEST_DB (host:port, user velmarond), with
# the program folder the installed program makes for itself under $XDG_DATA_HOME.
# Run by scripts/test.sh; exits non-zero on the first failure.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
server=${VELMAROND_TEST_DB:?host:port of the test server}
fail() { echo "package check: $*" >&2; exit 1; }

deb=$(bash "$here/scripts/package.sh")
[ -f "$deb" ] || fail "no package was written"
version=$(dpkg-deb -f "$deb" Version)
[ "$(basename "$deb")" = "velmarond_${version}_amd64.deb" ] || fail "unexpected file name $(basename "$deb")"

# The file list: what an installed program needs, nothing of the build.
list=$(dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|')
for f in /usr/bin/velmarond /usr/bin/velmarond-cli \
         /usr/share/velmarond/Data.ini /usr/share/velmarond/Language/Vemar.ini /usr/share/velmarond/Language/English.ini \
         /usr/share/velmarond/Rapor/DevriyeRaporu.html /usr/share/velmarond/Rapor/English/DevriyeRaporu.html \
         /usr/share/velmarond/Help_Turkish/AnaMenu.html \
         /usr/share/velmarond/Icon/Logo.jpg \
         /usr/share/applications/org.velmarond.Velmarond.desktop \
         /usr/share/metainfo/org.velmarond.Velmarond.metainfo.xml \
         /usr/share/icons/hicolor/scalable/apps/velmarond.svg \
         /usr/share/icons/hicolor/48x48/apps/velmarond.png /usr/share/icons/hicolor/256x256/apps/velmarond.png \
         /usr/share/man/man1/velmarond.1.gz /usr/share/man/man1/velmarond-cli.1.gz \
         /usr/lib/systemd/user/velmarond-fetch.service /usr/lib/systemd/user/velmarond-fetch.timer \
         /usr/lib/systemd/user/velmarond-reports.service /usr/lib/systemd/user/velmarond-reports.timer \
         /usr/share/doc/velmarond/copyright /usr/share/doc/velmarond/changelog.gz; do
  grep -qx "$f" <<<"$list" || fail "$f is missing from the package"
done
if grep -E 'velmarond-sim|/test_|bench_|CMakeFiles|README\.md$' <<<"$list"; then
  fail "the package holds files of the build (above)"
fi
dpkg-deb -f "$deb" Depends | grep -q 'libqt6core6' || fail "no dependencies computed from the binaries"

root=$(mktemp -d /tmp/velmarond-pkg.XXXXXX)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
cli="$root/usr/bin/velmarond-cli"
[ "$("$cli" --version)" = "velmarond-cli $version" ] || fail "--version does not print $version"

# The shipped systemd user units as installed: systemd-analyze verify checks their syntax, that
# their commands exist and may be run, and that their Documentation= man pages are there, with
# no systemd running. It looks commands up on this machine, so it checks copies whose
# /usr/bin/velmarond-cli is the package's own, with the package's man pages; any note fails.
units="$root/verify-units"
mkdir -p "$units" "$root/run"
for u in "$root"/usr/lib/systemd/user/*; do
  sed "s|/usr/bin/velmarond-cli|$cli|g" "$u" > "$units/$(basename "$u")"
done
out=$(XDG_RUNTIME_DIR="$root/run" MANPATH="$root/usr/share/man" systemd-analyze --user verify "$units"/* 2>&1) \
  || fail "systemd-analyze verify refuses the units: $out"
[ -z "$out" ] || fail "systemd-analyze verify has notes on the units: $out"

# The installed program makes its program folder under XDG_DATA_HOME from the delivered files.
export HOME="$root/home" XDG_DATA_HOME="$root/home/data"
unset VELMAROND_HOME
mkdir -p "$HOME"
folder="$XDG_DATA_HOME/velmarond"
db="velmarond_pkg_$$"
mkdir -p "$folder"
printf 'Test@%s@velmarond@velmarond\n' "$server" > "$folder/Connection.txt"
chmod 600 "$folder/Connection.txt"
printf '[Database]\nName=%s\n' "$db" > "$folder/Settings.ini"
out=$("$cli" bootstrap 2>&1) || fail "bootstrap failed: $out"
grep -q "Database created" <<<"$out" || fail "bootstrap did not create the database: $out"
[ -f "$folder/Language/Vemar.ini" ] && [ -f "$folder/Rapor/DevriyeRaporu.html" ] || fail "delivered files not copied into $folder"
cmp -s "$folder/Data.ini" "$root/usr/share/velmarond/Data.ini" || fail "Data.ini differs from the delivered one"
mariadb --no-defaults -h "${server%:*}" -P "${server##*:}" -u velmarond -pvelmarond -e "DROP DATABASE \`$db\`" 2>/dev/null || true
echo "package check: $(basename "$deb") ok"
