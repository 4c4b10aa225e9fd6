#!/bin/sh
# sh program_interrupted.sh WINE PROGRAM FOLDER: stops velmar-run.exe in the middle of a long rendering as a
# terminal's Ctrl-C does, with SIGINT to its process, which Wine turns into the console's Ctrl-C. The program
# must say so, exit with 130, and leave the old output as it was and no unfinished file. A kill, which it
# cannot see, must leave no unfinished file either.
set -eu
wine=$1 program=$2 folder=$3
rm -rf "$folder"
mkdir -p "$folder"
cd "$folder"

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# The demonstration gives a header of stereo float at 48 kHz, and an old output.
"$wine" "$program" >/dev/null
cp demo-headphones.wav old.wav
# With the data size that a pipe gives, 1 GB of silence: an hour and a half, for some seconds of rendering.
head -c 76 demo-headphones.wav >long.wav
printf '\377\377\377\377' >>long.wav
truncate -s 1G long.wav

# interrupt SIGNAL: starts a rendering over the old output, sends the signal once the unfinished file has grown
# past its header, and sets `status` and `written`, its size then.
interrupt() {
  cp old.wav out.wav
  "$wine" "$program" long.wav out.wav 2>messages.txt &
  pid=$!
  written=0
  tries=0
  while [ "$written" -le 80 ]; do
    tries=$((tries + 1))
    [ "$tries" -le 1200 ] || fail "no rendering under way after 60 s"
    kill -0 "$pid" 2>/dev/null || fail "the rendering ended before the $1"
    sleep 0.05
    written=$(stat -c %s out.wav.unfinished 2>/dev/null || echo 0)
  done
  kill "-$1" "$pid"
  status=0
  wait "$pid" || status=$?
}

# leaves_nothing SIGNAL: the old output whole and, within 5 s, no unfinished file.
leaves_nothing() {
  cmp -s old.wav out.wav || fail "the $1 changed the old output"
  tries=0
  while ls ./*.unfinished >/dev/null 2>&1; do
    tries=$((tries + 1))
    [ "$tries" -le 100 ] || fail "the $1 left $(ls ./*.unfinished)"
    sleep 0.05
  done
}

interrupt INT
[ "$status" -eq 130 ] || fail "exit code $status after SIGINT: $(cat messages.txt)"
[ "$(cat messages.txt)" = "error: interrupted; out.wav is left as it was" ] ||
  fail "after SIGINT it said: $(cat messages.txt)"
leaves_nothing SIGINT
echo "SIGINT after $written bytes: exit code $status, $(cat messages.txt)"

interrupt KILL
[ "$status" -eq 137 ] || fail "exit code $status after SIGKILL"
leaves_nothing SIGKILL
echo "SIGKILL after $written bytes: nothing left after $((tries * 50)) ms or less"
