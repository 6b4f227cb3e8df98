#!/usr/bin/env bash
# Renders each example on a virtual display with the dummy audio driver and
# saves a picture of its window in docs/images/, as the README shows them.
#
#   tools/screenshots.sh [BUILD_DIR]     (default: build)
#
# Needs the Debian packages xvfb, xauth, x11-apps (xwd) and imagemagick
# (convert). Run by hand after a change that alters how an example looks, and
# look at the pictures before committing them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
[ -x "$build/vorami" ] || { echo "no vorami in $build: build it first" >&2; exit 1; }
for tool in xvfb-run xwd convert; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (apt-get install xvfb xauth x11-apps imagemagick)" >&2; exit 1; }
done
mkdir -p "$root/docs/images"

# shot NAME TITLE SECONDS: runs examples/NAME, waits SECONDS (the 3-second
# pause of setupIsDone included) and grabs the window titled TITLE.
shot() {
  local name=$1 title=$2 seconds=$3
  echo "examples/$name after $seconds s -> docs/images/$name.png"
  xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    set -euo pipefail
    SDL_AUDIODRIVER=dummy "$1" "$2" &
    demo=$!
    sleep "$4"
    xwd -silent -name "$3" | convert xwd:- "$5"
    kill -TERM "$demo"
    wait "$demo"
  ' shot "$build/vorami" "$root/examples/$name" "$title" "$seconds" "$root/docs/images/$name.png"
}

shot hello "hello, vorami" 2
shot showcase "vorami showcase" 21
shot stream "vorami stream" 10.3
