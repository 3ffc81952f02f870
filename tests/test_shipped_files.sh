#!/usr/bin/env bash
# The files installed beside the program: the manual page renders without a
# warning and documents every switch and every settings key the program
# reads; the AppStream metadata, the menu entry and the MIME type pass their
# validators, in both languages; the metadata's and the changelog's newest
# release is the version being built.
# Usage: test_shipped_files.sh SOURCE_DIR BUILD_DIR VERSION
set -uo pipefail
src=$1
build=$2
version=$3
share=$src/app/share
source "$(dirname "${BASH_SOURCE[0]}")/support/shell_checks.sh"

# ---- the manual page
page=$build/man/vziutil.1
if [ ! -s "$page" ]; then
  fail "no manual page at $page"
else
  groff -t -ww -z -man "$page" 2>"$work/groff.txt" || fail "groff failed"
  [ -s "$work/groff.txt" ] && fail "groff warns: $(cat "$work/groff.txt")"
  MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings=w -l "$page" >"$work/man.txt" 2>"$work/man-err.txt" || fail "man -l failed"
  [ -s "$work/man-err.txt" ] && fail "man -l warns: $(cat "$work/man-err.txt")"
  zcat "$build/man/vziutil.1.gz" | cmp -s - "$page" || fail "vziutil.1.gz is not the page"
  for sw in -l -r -e -c -v --chd --json --help --version; do
    grep -Eq "^ {7}$sw\$" "$work/man.txt" || fail "the manual page has no entry for $sw"
  done
  for heading in SYNOPSIS "WITHOUT A SWITCH" VERIFICATION JSON "IN THE TERMINAL" "SETTINGS FILE" \
    "EXIT STATUS" EXAMPLES; do
    grep -q "^$heading" "$work/man.txt" || fail "the manual page has no section $heading"
  done
  grep -q "vziutil(1)" "$work/man.txt" && grep -q "VZI Utility $version" "$work/man.txt" ||
    fail "the manual page does not carry version $version"
  # Every settings key that the program reads or writes by name.
  grep -rohE '(Read|Write)(Bool|String|Integer)\("[A-Z0-9_]+", "[A-Z0-9_]+"' \
    "$src/gui" "$src/jobs" "$src/platform" "$src/cli" "$src/app" |
    sed -E 's/.*\("([^"]+)", "([^"]+)"/\1 \2/' | sort -u >"$work/keys.txt"
  [ -s "$work/keys.txt" ] || fail "no settings keys found in the sources"
  while read -r section key; do
    grep -F "[$section]" "$share/vziutil.1.scd" | grep -qF "$key" ||
      fail "the manual page does not document [$section] $key"
  done <"$work/keys.txt"
fi

# ---- the AppStream metadata, in English and Japanese
metainfo=$share/org.vziutil.VZIUtil.metainfo.xml
appstreamcli validate --no-net --strict "$metainfo" >"$work/as.txt" 2>&1 ||
  fail "appstreamcli validate: $(cat "$work/as.txt")"
for tag in name summary; do
  [ "$(grep -c "<$tag>" "$metainfo")" = 1 ] && [ "$(grep -c "<$tag xml:lang=\"ja\">" "$metainfo")" = 1 ] ||
    fail "the metadata lacks <$tag> in English or Japanese"
done
[ "$(grep -c '<p>' "$metainfo")" = "$(grep -c '<p xml:lang="ja">' "$metainfo")" ] ||
  fail "not every paragraph of the metadata has its Japanese text"
newest=$(grep -oE '<release version="[^"]+"' "$metainfo" | head -1 | cut -d'"' -f2)
[ "$newest" = "$version" ] || fail "the metadata's newest release is $newest, the build is $version"
changelog=$(head -1 "$share/changelog" | sed -E 's/.*\(([^)]+)\).*/\1/')
[ "$changelog" = "$version" ] || fail "the changelog's newest entry is $changelog, the build is $version"
grep -q "<launchable type=\"desktop-id\">vziutil.desktop</launchable>" "$metainfo" ||
  fail "the metadata does not launch vziutil.desktop"

# ---- the menu entry and the MIME type
desktop-file-validate "$share/vziutil.desktop" >"$work/dfv.txt" 2>&1 ||
  fail "desktop-file-validate: $(cat "$work/dfv.txt")"
grep -qx 'Exec=vziutil %F' "$share/vziutil.desktop" || fail "the menu entry does not start vziutil"
grep -qx 'MimeType=application/x-vziutil-vzi;' "$share/vziutil.desktop" || fail "the menu entry serves no VZI type"
xmllint --noout "$share/vziutil-mime.xml" 2>"$work/xml.txt" || fail "the MIME type: $(cat "$work/xml.txt")"
# The shared-mime-info compiler reads it and gives the type to a .vzi name
# and, by its magic, to an image whatever its name.
mkdir -p "$work/data/mime/packages"
cp "$share/vziutil-mime.xml" "$work/data/mime/packages/vziutil.xml"
if update-mime-database "$work/data/mime" 2>"$work/umd.txt"; then
  printf "x%.0s" $(seq 140) >"$work/image"
  printf "VZI V1.0\0\0\0\0" >>"$work/image"
  head -c 2048 /dev/zero >>"$work/image"
  cp "$work/image" "$work/disc.VZI"
  for f in disc.VZI image; do
    got=$(XDG_DATA_HOME="$work/data" gio info -a standard::content-type "$work/$f" 2>/dev/null |
      sed -n 's/.*standard::content-type: //p')
    [ "$got" = application/x-vziutil-vzi ] || fail "gio gives $f the type '$got'"
  done
else
  fail "update-mime-database: $(cat "$work/umd.txt")"
fi

finish "shipped files"
