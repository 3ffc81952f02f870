#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test, fuzz and
# benchmark. Idempotent: when everything is present it does nothing.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# dpkg rewrites its status file with every install and removal: when it and
# this list are older than the last complete check, nothing can be missing.
stamp="$top/build/.setup-complete"
if [ "$stamp" -nt /var/lib/dpkg/status ] && [ "$stamp" -nt "${BASH_SOURCE[0]}" ]; then
  exit 0
fi

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev
  qt6-translations-l10n libqt6svg6 fonts-ipafont-gothic  # Qt's texts in Japanese, the SVG icon, a Japanese face
  xvfb xauth  # scripts/window_shots.sh
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format  # clang-format: scripts/check_format.sh
  zlib1g-dev libdeflate-dev libmpg123-dev  # zlib: a yardstick in bench/ only
  libflac-dev flac  # FLAC files of CUE sheets; the flac tool makes test files
  libexpat1-dev nettle-dev  # -v: DAT files, MD5 and SHA-1 (libdeflate: its CRC32)
  liblzma-dev libflac-dev mame-tools  # --chd: its codecs; chdman checks what we write (tests only)
  libfuse3-dev fuse3  # --mount
  libzstd-dev  # CHD cdzs and zstd hunks
  libvorbis-dev vorbis-tools  # Ogg Vorbis tracks of CUE sheets; oggenc makes test files
  libarchive-dev  # zip/7z/tar archives holding disc images
  jq  # reads what --json prints, as users do (tests only)
  genisoimage xorriso lame sox bchunk cdrdao libcdio-utils time bc desktop-file-utils
  # the Debian package and what checks it: the manual page, completion, software-centre metadata,
  # the desktop's MIME clients
  dpkg-dev fakeroot file lintian scdoc groff-base man-db bash-completion zsh appstream
  libglib2.0-bin shared-mime-info xdg-utils libfile-mimeinfo-perl
)

# One query for all of them: a query per package cost about two seconds on every run.
declare -A state=()
while read -r name status; do
  state[$name]=$status
done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [ "${state[$p]:-}" = installed ] || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  mkdir -p "$top/build" && touch "$stamp"
  exit 0
fi

echo "setup: installing ${missing[*]}" >&2
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
mkdir -p "$top/build" && touch "$stamp"
