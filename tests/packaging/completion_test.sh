#!/usr/bin/env bash
# The programs' bash completions as bash-completion runs them: the completion
# file sourced after the system's bash_completion, each command line split
# into words as bash splits it, the command's function called, and what it
# offers compared, in a folder of songs, pictures, banks and other files.
#
#   completion_test.sh COMPLETION_FILE SETUP_BINARY
#
# fb-setup's printer names come from the catalogue itself, through the
# program's --list: SETUP_BINARY is put on the PATH as fb-setup.
set -uo pipefail

system=/usr/share/bash-completion/bash_completion
if [ ! -f "$system" ]; then
  echo "completion_test: $system is missing (scripts/install-deps installs bash-completion)" >&2
  exit 1
fi
completions=$(realpath "$1")
setup_binary=$(realpath "$2")
# shellcheck disable=SC1090
source "$system"
# shellcheck disable=SC1090
source "$completions"

work=$(mktemp -d /tmp/fb-completion.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir folder
touch song.rol SONG2.ROL Mixed.Rol pic.pcx PIC2.PCX std.bnk OTHER.BNK out.png \
  take.wav demo.FLAC notes.txt tune.mid TUNE2.MIDI

# A catalogue in a folder of its own, with names that hold a blank and a
# backslash (which --list writes doubled).
aside=$(mktemp -d /tmp/fb-completion-aside.XXXXXX)
trap 'rm -rf "$work" "$aside"' EXIT
mkdir -p "$aside/bin" "$aside/home/cat"
ln -s "$setup_binary" "$aside/bin/fb-setup"
PATH=$aside/bin:$PATH
unset FLICKBINDER_DIR
HOME=$aside/home
printer() {
  local codes='' code
  for code in 'Before Report' 'After Report' 'Start Bold' 'End Bold' 'Start Underline' \
    'End Underline'; do
    codes+="${codes:+,}{\"code\": \"$code\", \"notation\": \"Ascii\", \"text\": \"\"}"
  done
  printf '{"name": "%s", "default": false, "linesPerPage": 66, "port": "Lpt1", "codes": [%s]}' \
    "$1" "$codes"
}
echo "[$(printer 'Office Laser'), $(printer 'Office Jet'), $(printer 'HP\\LJ'), $(printer 'Dot 24')]" \
  >"$aside/printers.json"
if ! fb-setup --dir "$HOME/cat" --import --replace "$aside/printers.json" >/dev/null; then
  echo "completion_test: the catalogue could not be made" >&2
  exit 1
fi

# What the command's completion offers for LINE (the cursor at its end), one
# line, sorted. As bash does, "=" is a word of its own.
offered() {
  local line=$1 spaced
  spaced=${line//=/ = }
  read -ra COMP_WORDS <<<"$spaced"
  [[ $line == *' ' || $line == *= ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  local function
  function=$(complete -p "${COMP_WORDS[0]}" 2>/dev/null | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
  if [ -z "$function" ]; then
    echo "(no completion for ${COMP_WORDS[0]})"
    return
  fi
  COMPREPLY=()
  "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd ' ' -
}

letters='A B C D E F G H I J K L M N O P Q R S T U V W'
# A new picture is made for B to W but F, H, K and Q (two fixed colours).
make_letters='B C D E G I J L M N O P R S T U V W'
failed=0
while IFS='|' read -r line wanted; do
  [ -z "$line" ] && continue
  line=${line%"${line##*[! ]}"}  # the table's padding
  line=${line//_/ }              # _ marks a space at the end
  got=$(offered "$line")
  wanted=${wanted# }
  wanted=${wanted//\$letters/$letters}
  wanted=${wanted//\$make_letters/$make_letters}
  if [ "$got" != "$wanted" ]; then
    echo "FAILED: '$line' offers '$got', wanted '$wanted'" >&2
    failed=1
  fi
done <<'CASES'
fb-songplay_                          | Mixed.Rol SONG2.ROL folder song.rol
fb-songplay S                         | SONG2.ROL
fb-songplay --b                       | --bank
fb-songplay -                         | --bank --help --make-rol --midi --out --picture --rate --version --wav
fb-songplay --midi_                   | TUNE2.MIDI folder tune.mid
fb-songplay --make-rol_               | Mixed.Rol SONG2.ROL folder song.rol
fb-songplay --make-rol new.rol_       | TUNE2.MIDI folder tune.mid
fb-songplay --make-rol new.rol t      | tune.mid
fb-songplay --bank_                   | OTHER.BNK folder std.bnk
fb-songplay --bank=                   | OTHER.BNK folder std.bnk
fb-songplay --bank=s                  | std.bnk
fb-songplay --out_                    | demo.FLAC folder take.wav
fb-songplay --rate 44                 | 44100
fb-songplay --bank std.bnk_           | Mixed.Rol SONG2.ROL folder song.rol
fb-songplay song.rol_                 |
fb-songplay --picture_                | 1024 128 256 512
fb-songplay --picture 256_            | Mixed.Rol SONG2.ROL folder song.rol
fb-songplay --picture 256 song.rol_   | folder out.png
fb-songplay --picture=256 song.rol o  | out.png
fb-picshow_                           | PIC2.PCX folder pic.pcx
fb-picshow pic.pcx_                   | $letters
fb-picshow pic.pcx V                  | V
fb-picshow pic.pcx A_                 |
fb-picshow --png_                     | folder out.png
fb-picshow --png out.png_             | PIC2.PCX folder pic.pcx
fb-picshow --png out.png pic.pcx_     | $letters
fb-picshow --thumbnail 256 pic.pcx_   | folder out.png
fb-picshow --t                        | --thumbnail
fb-picshow --m                        | --make-pcx
fb-picshow --make-pcx_                | PIC2.PCX folder pic.pcx
fb-picshow --make-pcx o.pcx_          | PIC2.PCX folder out.png pic.pcx
fb-picshow --make-pcx o.pcx out.png_  | $make_letters
fb-picshow --make-pcx o.pcx out.png F | 
fb-picshow --make-pcx o.pcx out.png Q | 
fb-picshow --make-pcx o.pcx p.png A -- | --dither --no-dither
fb-setup --dir_                       | folder
fb-setup --dir=f                      | folder
fb-setup /                            | /BW /COLOR
fb-setup --l                          | --list
fb-setup --list --j                   | --json
fb-setup --j                          |
fb-setup --export_                    | - Mixed.Rol OTHER.BNK PIC2.PCX SONG2.ROL TUNE2.MIDI demo.FLAC folder notes.txt out.png pic.pcx song.rol std.bnk take.wav tune.mid
fb-setup --select_                    |
fb-setup --dir ~/cat --select_        | Dot\ 24 HP\\\\LJ Office\ Jet Office\ Laser
fb-setup --dir=~/cat --delete Off     | Office\ Jet Office\ Laser
fb-setup --dir ~/cat --edit HP        | HP\\\\LJ
fb-setup --dir ~/cat --select=Dot     | Dot\ 24
fb-setup --dir ~/cat --edit X --name_ |
fb-setup --dir ~/cat --add_           |
fb-setup --a                          | --add
fb-setup --add X --l                  | --lines --list
fb-setup --edit 2 --n                 | --name
fb-setup --port_                      | Generic Lpt1 Lpt2
fb-setup --import --r                 | --replace
fb-setup --import_                    | - folder
fb-setup --import --replace_          | - folder
fb-sounddrv --ex                      | --exit-when-idle
fb-sounddrv --wav_                    | folder take.wav
fb-sounddrv --f                       | --foreground
CASES
exit "$failed"
