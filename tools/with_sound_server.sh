#!/usr/bin/env bash
# Runs a command against a private PulseAudio server started for it and
# stopped after it:
#   tools/with_sound_server.sh COMMAND [ARGS...]
# The server has one null sink, "capture", at 44100 Hz stereo, whose monitor
# records what is played to it. It listens on a socket in a temporary folder
# that also serves as its runtime and home folder, so it touches no session
# of the user's and runs for root (CI) as for anyone else. The command gets
# PULSE_SERVER, SDL_AUDIODRIVER=pulseaudio and VORAMI_CAPTURE_SOURCE (the
# monitor's name) and its exit status is the script's.
set -euo pipefail

folder=$(mktemp -d "${TMPDIR:-/tmp}/vorami-sound.XXXXXX")
server=
stop_server() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$folder"
}
trap stop_server EXIT

export XDG_RUNTIME_DIR="$folder" HOME="$folder" PULSE_SERVER="unix:$folder/pulse.sock"
# -n: none of the system's start-up modules; the sink never suspends, so its
# monitor runs on the sink's own clock from the start.
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --system=no \
  --log-target="file:$folder/server.log" \
  -L "module-null-sink sink_name=capture rate=44100 channels=2" \
  -L "module-native-protocol-unix auth-anonymous=1 socket=$folder/pulse.sock" &
server=$!

for _ in $(seq 100); do
  pactl info >/dev/null 2>&1 && break
  if ! kill -0 "$server" 2>/dev/null; then
    echo "with_sound_server: the sound server did not start:" >&2
    cat "$folder/server.log" >&2 || true
    exit 1
  fi
  sleep 0.1
done
if ! pactl info >/dev/null 2>&1; then
  echo "with_sound_server: the sound server did not answer within 10 s" >&2
  exit 1
fi

export SDL_AUDIODRIVER=pulseaudio VORAMI_CAPTURE_SOURCE=capture.monitor
status=0
"$@" || status=$?
exit "$status"
