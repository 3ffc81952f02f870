#!/usr/bin/env bash
# The shell completions offer, after each switch, the files it takes: driven
# in a folder of mixed files, bash through bash-completion itself, zsh through
# the completion function with zsh's own file patterns.
# Usage: test_completion.sh SOURCE_DIR
set -uo pipefail
src=$1
bash_completion=/usr/share/bash-completion/bash_completion
source "$(dirname "${BASH_SOURCE[0]}")/support/shell_checks.sh"

mkdir "$work/discs" "$work/old.vzi.d"
touch "$work/discs/"{a.vzi,B.VZI,p.chd,game.iso,song.mp3,track02.wav,disc.cue,notes.txt,list.dat,readme}

# ---- bash: what bash-completion offers for a command line ending in a blank
# or a partial word; regular files only (folders are offered for navigation).
bash_offers() {
  (cd "$work/discs" && bash --norc --noprofile -c '
    source "$1" && source "$2" || exit 2
    line=$3
    read -ra COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    _vziutil "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    for w in "${COMPREPLY[@]}"; do [[ -d $w ]] || printf "%s\n" "$w"; done | sort | tr "\n" " "
  ' _ "$bash_completion" "$src/app/share/completion/vziutil.bash" "$1")
}

if [ ! -r "$bash_completion" ]; then
  fail "bash-completion is not installed ($bash_completion)"
else
  while IFS='|' read -r line expected; do
    got=$(bash_offers "$line")
    [ "$got" = "$expected" ] || fail "bash: '$line' offers '$got', expected '$expected'"
  done <<'EOF'
vziutil -l |B.VZI a.vzi p.chd 
VZIUtil -l |B.VZI a.vzi p.chd 
vziutil -L |B.VZI a.vzi p.chd 
vziutil -e |B.VZI a.vzi 
vziutil -c |B.VZI a.vzi disc.cue 
vziutil --chd |B.VZI a.vzi disc.cue 
vziutil --chd=cdzs,cdfl |B.VZI a.vzi disc.cue 
vziutil -v |B.VZI a.vzi list.dat p.chd 
vziutil -r |song.mp3 
vziutil -l a.vzi -r |song.mp3 
vziutil |B.VZI a.vzi disc.cue game.iso song.mp3 track02.wav 
vziutil -l a|a.vzi 
vziutil -|--chd --chd=cdzs,cdfl --force --help --json --m3u --mount --parent --remove-source --unmount --version -c -e -h -j -l -m -r -v 
vziutil -l a.vzi -|--chd --chd=cdzs,cdfl --force --json --m3u --parent --remove-source -c -e -j -l -r -v 
vziutil -j |1 2 3 4 6 8 
vziutil -j 2 --chd |B.VZI a.vzi disc.cue 
vziutil -v --json |B.VZI a.vzi list.dat p.chd 
vziutil -v --parent |p.chd 
vziutil --mount |B.VZI a.vzi disc.cue 
vziutil -M |B.VZI a.vzi disc.cue 
EOF
  # Folders stay reachable: a .vzi image in a sub folder can be completed to.
  got=$(cd "$work" && bash --norc --noprofile -c 'source "$1" && source "$2"
    COMP_WORDS=(vziutil -l ""); COMP_CWORD=2; COMP_LINE="vziutil -l "; COMP_POINT=${#COMP_LINE}
    _vziutil vziutil "" -l; printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' _ "$bash_completion" \
    "$src/app/share/completion/vziutil.bash")
  [ "$got" = "discs old.vzi.d " ] || fail "bash: in a folder of folders '$got' is offered"
fi

# ---- zsh: the pattern the function hands to _files after each switch, then
# that pattern matched by zsh in the folder.
if ! command -v zsh >/dev/null; then
  fail "zsh is not installed"
else
  while IFS='|' read -r line expected; do
    got=$(cd "$work/discs" && zsh -f -c '
      setopt extendedglob
      fpath=("$1" $fpath)
      autoload -Uz _vziutil
      _files() { [[ $1 == -g ]] && print -rl -- ${~2} }
      _describe() { local -a s; s=(${(P)${@[-1]}}); print -rl -- ${s%%:*} }
      words=(${(z)2}); [[ $2 == *" " ]] && words+=("")
      CURRENT=${#words}; PREFIX=${words[CURRENT]}
      for o in $(_vziutil); do [[ $o == ${PREFIX}* ]] && print -r -- $o; done' \
      _ "$src/app/share/completion" "$line" | sort | tr '\n' ' ')
    [ "$got" = "$expected" ] || fail "zsh: '$line' offers '$got', expected '$expected'"
  done <<'EOF'
vziutil -l |B.VZI a.vzi p.chd 
vziutil -L |B.VZI a.vzi p.chd 
vziutil -v |B.VZI a.vzi list.dat p.chd 
vziutil -l a.vzi -r |song.mp3 
vziutil |B.VZI a.vzi disc.cue game.iso song.mp3 track02.wav 
vziutil --CHD |B.VZI a.vzi disc.cue 
vziutil -|--chd --chd=cdzs,cdfl --force --help --json --m3u --mount --parent --remove-source --unmount --version -c -e -h -j -l -m -r -v 
vziutil --chd=cdzs,cdfl |B.VZI a.vzi disc.cue 
vziutil -j 2 --chd |B.VZI a.vzi disc.cue 
vziutil --mount |B.VZI a.vzi disc.cue 
EOF
  # Registered for both names when zsh starts its completion system.
  got=$(zsh -f -c 'fpath=("$1" $fpath); autoload -Uz compinit; compinit -u -d "$2/zcompdump"
    print -r -- $_comps[vziutil] $_comps[VZIUtil]' _ "$src/app/share/completion" "$work")
  [ "$got" = "_vziutil _vziutil" ] || fail "zsh: compinit registers '$got'"
fi

finish "completion"
