#!/usr/bin/env bash
# Builds the Debian package (Release, prefix /usr) into build/package, checks
# it with lintian and its contents, and, as root, installs it with apt-get,
# runs the installed program under both its names, removes it, and checks
# that nothing of it is left under /usr. Without root the install steps are
# skipped with a message. Exits non-zero on any failure.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$top/build/package"
work=$(mktemp -d)
installed_here=0
cleanup() {
  if [ "$installed_here" = 1 ] && dpkg-query -W vziutil >/dev/null 2>&1; then
    dpkg -r vziutil >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# ---- build and look at the package
rm -f "$build"/vziutil_*.deb
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVZI_BUILD_TESTS=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$build" --target package >"$work/build.txt" 2>&1 || {
  cat "$work/build.txt" >&2
  exit 1
}
debs=("$build"/vziutil_*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: no single package in $build" >&2; exit 1; }
deb=${debs[0]}
echo "package: $deb"

lintian --fail-on error "$deb" 2>/dev/null >"$work/lintian.txt" || fail "lintian: $(cat "$work/lintian.txt")"
[ -s "$work/lintian.txt" ] && echo "package: lintian says" && cat "$work/lintian.txt"

dpkg-deb -c "$deb" | awk '{ print $6 ($7 ? " " $7 " " $8 : "") }' | sed 's|^\./|/|' >"$work/contents.txt"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
for path in /usr/bin/vziutil "/usr/bin/VZIUtil -> vziutil" "/usr/lib/$multiarch/vziutil/libvziutil-windows.so" \
  /usr/share/man/man1/vziutil.1.gz "/usr/share/man/man1/VZIUtil.1.gz -> vziutil.1.gz" \
  /usr/share/bash-completion/completions/vziutil "/usr/share/bash-completion/completions/VZIUtil -> vziutil" \
  /usr/share/zsh/vendor-completions/_vziutil /usr/share/applications/vziutil.desktop \
  /usr/share/icons/hicolor/scalable/apps/vziutil.svg /usr/share/mime/packages/vziutil.xml \
  /usr/share/metainfo/org.vziutil.VZIUtil.metainfo.xml /usr/share/doc/vziutil/copyright \
  /usr/share/doc/vziutil/changelog.gz; do
  grep -qxF "$path" "$work/contents.txt" || fail "the package lacks $path"
done
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libmpg123 libexpat1 libqt6widgets6 libc6; do
  [[ $depends == *"$lib"* ]] || fail "the package does not depend on $lib: $depends"
done

if [ "$(id -u)" -ne 0 ]; then
  echo "package: not root, so installing, running and removing the package are skipped"
  [ "$failures" -eq 0 ] && echo "package: all checks pass"
  exit $((failures > 0))
fi
if dpkg-query -W -f='${Status}' vziutil 2>/dev/null | grep -q 'install ok installed'; then
  fail "vziutil is installed on this machine already: remove it (dpkg -r vziutil) to test the package"
  exit 1
fi

# ---- install, run from the installed path, remove
installed_here=1
apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=300 "$deb" >"$work/apt.txt" 2>&1 ||
  { cat "$work/apt.txt" >&2; exit 1; }
dpkg -L vziutil >"$work/files.txt"

# The installed program keeps its settings in the user's folder, not in /usr.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$work/disc/files"
printf '[ISO2VZI_MODE]\nMANUAL_SETUP=0\n[VZI2ISO_MISC]\nVERBOSE=0\n' >"$XDG_CONFIG_HOME/VZIUtil.ini"
echo "a file on the disc" >"$work/disc/files/readme.txt"
genisoimage -quiet -V DISC -o "$work/disc/game.iso" "$work/disc/files"
cp "$work/disc/game.iso" "$work/disc/other.iso"
cp "$work/disc/game.iso" "$work/disc/third.iso"
rm -r "$work/disc/files"

terminal() { (cd "$work/disc" && env -u DISPLAY -u WAYLAND_DISPLAY "$@"); }
[ "$(command -v vziutil)" = /usr/bin/vziutil ] || fail "vziutil is not /usr/bin/vziutil: $(command -v vziutil)"
version=$(terminal vziutil --version) || fail "vziutil --version failed"
[[ $version == "vziutil "[0-9]* ]] || fail "vziutil --version says '$version'"
[ "$(terminal VZIUtil --version)" = "$version" ] || fail "VZIUtil --version differs"
terminal vziutil game.iso </dev/null >/dev/null 2>"$work/pack.txt" || fail "packing game.iso: $(cat "$work/pack.txt")"
if terminal vziutil -l game.vzi >"$work/report.txt" 2>"$work/report-err.txt"; then
  grep -q "Last Track: *1" "$work/report.txt" || fail "vziutil -l game.vzi reports: $(cat "$work/report.txt")"
else
  fail "vziutil -l game.vzi: $(cat "$work/report-err.txt")"
fi
# With a display the installed window module is loaded, by either name (Qt
# draws offscreen; a packing run without review shows no window).
for name in vziutil:other.iso VZIUtil:third.iso; do
  (cd "$work/disc" && QT_QPA_PLATFORM=offscreen LD_DEBUG=files \
    xvfb-run -a -s "-screen 0 640x480x24" "${name%%:*}" "${name#*:}") >/dev/null 2>"$work/window.txt" ||
    fail "${name%%:*} with a display: $(tail -5 "$work/window.txt")"
  # (the module's path as the program found it: from its own folder, ../lib/...)
  grep -Eq "file=/usr/(bin/\.\./)?lib/$multiarch/vziutil/libvziutil-windows.so \[0\];  generating link map" \
    "$work/window.txt" ||
    fail "${name%%:*} did not load the installed window module"
done
[ -f "$work/disc/other.vzi" ] && [ -f "$work/disc/third.vzi" ] || fail "the runs with a display packed nothing"
[ -f "$XDG_CONFIG_HOME/VZIUtil.ini" ] || fail "the settings were not read from $XDG_CONFIG_HOME"

dpkg -r vziutil >"$work/remove.txt" 2>&1 || fail "dpkg -r: $(cat "$work/remove.txt")"
installed_here=0
while read -r path; do
  [[ $path == /usr/* ]] || continue
  [ -d "$path" ] && [ ! -L "$path" ] && continue  # shared folders stay
  [ -e "$path" ] || [ -L "$path" ] && fail "left after removal: $path"
done <"$work/files.txt"
left=$(find /usr -iname '*vziutil*' 2>/dev/null || true)
[ -z "$left" ] || fail "left under /usr after removal: $left"

[ "$failures" -eq 0 ] && echo "package: all checks pass (built, lintian, installed, run, removed)"
exit $((failures > 0))
