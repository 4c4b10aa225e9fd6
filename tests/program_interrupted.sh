#!/bin/sh
# sh program_interrupted.sh WINE PROGRAM FOLDER: stops velmar-run.exe in the middle of a long rendering as a
# terminal's Ctrl-C does, with SIGINT to its process, which Wine turns into the console's Ctrl-C. The program
# must say so, exit with 130, and leave the old output as it was and no unfinished file. A kill, which it
# cannot see, must leave no unfinished file either. Where the program hangs outside the loop that reads the
# first Ctrl-C, the second must end it at once, with 130 too.
set -eu
wine=$1 program=$2 folder=$3
rm -rf "$folder"
mkdir -p "$folder"
cd "$folder"

# Ends a program that the test started, if it still runs.
fail() {
  echo "FAILED: $*" >&2
  [ -z "${pid-}" ] || kill -KILL "$pid" 2>/dev/null || true
  exit 1
}

# The demonstration gives a header of stereo float at 48 kHz, and an old output.
"$wine" "$program" >/dev/null
cp demo-headphones.wav old.wav
# With the sizes that a pipe gives, 1 GB of silence: an hour and a half, for some seconds of rendering.
{
  head -c 4 demo-headphones.wav
  printf '\377\377\377\377'
  tail -c +9 demo-headphones.wav | head -c 68
  printf '\377\377\377\377'
} >long.wav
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

# A run that the first SIGINT cannot stop: its log goes into a pipe that nobody reads, as into a pager that is
# not scrolled, and the program waits in a write. With the pipe cut to one page (F_SETPIPE_SZ, 1031), the
# lines of the lock fill it, before the rendering begins. FIONREAD (0x541B) tells what the pipe holds.
mkfifo log.pipe
exec 3<>log.pipe
perl -e 'fcntl(STDIN, 1031, 4096) or die "F_SETPIPE_SZ: $!\n"' <&3
held() { perl -e '$n = pack("L", 0); ioctl(STDIN, 0x541B, $n) or die "FIONREAD: $!\n"; print unpack("L", $n)' <&3; }
cp old.wav out.wav
"$wine" "$program" long.wav out.wav --log 2>log.pipe &
pid=$!
# Full once what it holds stays for a second: a line that does not fit waits whole.
tries=0 last=0 same=0
while [ "$same" -lt 4 ]; do
  tries=$((tries + 1))
  [ "$tries" -le 240 ] || fail "the log has not filled its pipe after 60 s"
  kill -0 "$pid" 2>/dev/null || fail "the program ended before its log filled the pipe"
  sleep 0.25
  now=$(held)
  if [ "$now" -gt 0 ] && [ "$now" -eq "$last" ]; then same=$((same + 1)); else same=0; fi
  last=$now
done
kill -INT "$pid"
sleep 1
kill -0 "$pid" 2>/dev/null || fail "the first SIGINT ended a program that waits in a write"
kill -INT "$pid"
tries=0
while kill -0 "$pid" 2>/dev/null; do
  tries=$((tries + 1))
  [ "$tries" -le 100 ] || fail "the second SIGINT left the program running for 5 s"
  sleep 0.05
done
status=0
wait "$pid" || status=$?
exec 3<&-
[ "$status" -eq 130 ] || fail "exit code $status after the second SIGINT"
leaves_nothing "second SIGINT"
echo "second SIGINT, 1 s after the first, to a program that waits in a write: exit code $status after $(((tries + 1) * 50)) ms or less"
