# bash completion for vziutil (and VZIUtil, its older name)
#
# A switch holds for every file after it, so the files offered depend on the
# last switch before the word: -l, -e: VZI images; -c, --chd: VZI images and the
# disc images of other tools; -v: VZI images and the
# DAT files that apply to the images after them; -r: MP3 files; no switch yet:
# every type the program reads. Switches are compared without letter case, as
# the program does (--chd=cdzs,cdfl is --chd with other codecs); --json
# (reports as JSON), --force, --remove-source and --m3u change no mode, -j
# takes the number of files at a time. A folder stands for the images in it.
# A mount takes an image (of any disc type) and a folder, an unmount a folder.

_vziutil() {
  local cur prev words cword
  _init_completion || return

  case "${words[1],,}" in
    --mount | -m)
      if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "-f" -- "$cur"))
      elif ((cword == 2)); then
        _filedir '@(vzi|cue|ccd|cdi|nrg|toc|mds)'
      else
        _filedir -d
      fi
      return
      ;;
    --unmount)
      _filedir -d
      return
      ;;
  esac

  if [[ ${prev,,} == -j ]]; then
    COMPREPLY=($(compgen -W "1 2 3 4 6 8" -- "$cur"))
    return
  fi
  if [[ ${prev,,} == --parent ]]; then
    _filedir chd
    return
  fi

  local i mode=""
  for ((i = 1; i < cword; i++)); do
    case "${words[i],,}" in
      -l | -r | -e | -c | -v | --chd) mode=${words[i],,} ;;
      --chd=*) mode=--chd ;;
    esac
  done

  if [[ $cur == -* ]]; then
    local offered="-l -r -e -c -v --chd --chd=cdzs,cdfl --json --parent -j --force --remove-source --m3u"
    ((cword == 1)) && offered+=" -m --mount --unmount -h --help --version"
    COMPREPLY=($(compgen -W "$offered" -- "$cur"))
    return
  fi

  case $mode in
    -l) _filedir '@(vzi|chd)' ;;
    -e) _filedir vzi ;;
    -c | --chd) _filedir '@(vzi|cue|ccd|cdi|nrg|toc|mds)' ;;
    -v) _filedir '@(vzi|chd|dat)' ;;
    -r) _filedir mp3 ;;
    *) _filedir '@(vzi|iso|img|xa|bin|raw|wav|mp3|cue|ccd|cdi|nrg|toc|mds)' ;;
  esac
} &&
  complete -F _vziutil vziutil VZIUtil
