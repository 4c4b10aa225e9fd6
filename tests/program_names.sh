#!/bin/sh
# sh program_names.sh WINE PROGRAM FOLDER: names that velmar-run.exe cannot honour as given under Wine, where a
# folder of Linux tells song.wav from Song.wav but Wine opens either for the other, and where bytes of a name
# that are not UTF-8 reach the program as U+FFFD. Each is refused with exit code 1 and its reason in one line,
# and no file or folder changes. Linux itself lists the folders and compares the files, byte for byte.
set -eu
wine=$1 program=$2 folder=$3
rm -rf "$folder"
mkdir -p "$folder/files"
cd "$folder/files"
# As scripts/run has it: Wine reads the names in the locale's encoding.
export LC_ALL=C.UTF-8

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# Every name under the current folder, and the bytes of every file.
contents() {
  find . | sort
  find . -type f -exec cksum {} + | sort
}

# refused REASON ARGUMENT...: the program, given the arguments, exits with 1, says "error: REASON" alone, and
# leaves every file as it was.
refused() {
  reason=$1
  shift
  before=$(contents)
  status=0
  "$wine" "$program" "$@" >/dev/null 2>../messages.txt || status=$?
  [ "$status" -eq 1 ] || fail "exit code $status for $*: $(cat ../messages.txt)"
  [ "$(cat ../messages.txt)" = "error: $reason" ] && [ "$(wc -l <../messages.txt)" -eq 1 ] ||
    fail "for $* it said: $(cat ../messages.txt)"
  [ "$(contents)" = "$before" ] || fail "$* changed the files"
  echo "$*: $(cat ../messages.txt)"
}

# 4800 frames of 16-bit stereo at 48 kHz, of silence.
printf 'RIFF\044\113\000\000WAVEfmt \020\000\000\000\001\000\002\000\200\273\000\000\000\356\002\000\004\000\020\000data\000\113\000\000' >in.wav
head -c 19200 /dev/zero >>in.wav
"$wine" "$program" in.wav plain.wav >/dev/null
mkdir case
cp plain.wav case/Song.wav
cp in.wav TAKE.WAV

refused "case/song.wav: the folder holds Song.wav, which Windows takes for the same file" in.wav case/song.wav
refused "case/song.wav: the folder holds Song.wav, which Windows takes for the same file" case/song.wav out.wav
refused "case/song.wav: the folder holds Song.wav, which Windows takes for the same file" case/Song.wav case/song.wav
refused "Case/new.wav: the folder holds case, which Windows takes for the same folder" in.wav Case/new.wav
refused "Case/Song.wav: the folder holds case, which Windows takes for the same folder" Case/Song.wav out.wav
refused "take.wav: the folder holds TAKE.WAV, which Windows takes for the same file" take.wav out.wav

# An unfinished file of another spelling is not the program's: it writes beside it, and leaves it.
cp plain.wav OUT.WAV.unfinished
"$wine" "$program" in.wav out.wav >/dev/null
cmp -s out.wav plain.wav || fail "out.wav is not the rendering"
cmp -s OUT.WAV.unfinished plain.wav || fail "OUT.WAV.unfinished changed"
rm out.wav

# The byte E9, Latin-1's e acute, in a name; U+FFFD is what Wine hands over in its place.
handed='U+FFFD for bytes of the name that are not UTF-8, so the name given is not known'
refused "$(printf 'out\357\277\275.wav'): Wine hands the program $handed" in.wav "$(printf 'out\351.wav')"
cp in.wav "$(printf 'in\351.wav')"
refused "$(printf 'in\357\277\275.wav'): Wine hands the program $handed" "$(printf 'in\351.wav')" out.wav

# 126 e acutes and .wav are 256 bytes of UTF-8, but 130 units of UTF-16: too long for Linux, not for Windows.
acutes() {
  printf "%$1s" "" | sed "s/ /$(printf '\303\251')/g"
}
long="$(acutes 126).wav"
refused "$long: the name is 256 bytes long, and a folder of Linux takes 255 at most" in.wav "$long"
# 249 bytes, which the folder takes, though not with .unfinished: the file beside takes as much as fits, in
# whole characters, and the output its own name.
rm OUT.WAV.unfinished
long="a$(acutes 122).wav"
"$wine" "$program" in.wav "$long" >/dev/null
cmp -s "$long" plain.wav || fail "the output of a 249-byte name is not the rendering"
! ls | grep -q unfinished || fail "an unfinished file is left: $(ls)"
echo "a name of 249 bytes of UTF-8: written"
