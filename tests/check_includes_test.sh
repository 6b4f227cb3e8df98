#!/bin/sh
# The include check passes on the real tree and fails on scratch trees that
# hold a cycle of units or of folders, an upward include or a GL header in the
# sound kit.
set -u
checker="$1/tools/check_includes.py"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0

expect() {  # expect STATUS LABEL SRC_DIR [TEXT]
  output=$(python3 "$checker" "$3")
  status=$?
  if [ "$status" -ne "$1" ] || { [ -n "${4:-}" ] && ! printf '%s\n' "$output" | grep -qF "$4"; }; then
    echo "FAIL: $2 (status $status)"
    printf '%s\n' "$output"
    failed=1
  fi
}

tree() {  # tree NAME FILE=TEXT...: a scratch src/ folder
  dir="$scratch/$1"
  shift
  for entry in "$@"; do
    file=${entry%%=*}
    mkdir -p "$dir/$(dirname "$file")"
    printf '%b\n' "${entry#*=}" >"$dir/$file"
  done
  echo "$dir"
}

expect 0 "the real tree" "$1/src"

base='ground/lua_api.h=// Lua.'
expect 0 "a clean tree" "$(tree clean "$base" 'drawing/a.h=#include "ground/lua_api.h"' \
  'drawing/a.cpp=#include "drawing/a.h"' 'script/script_host.cpp=#include "drawing/a.h"')"
expect 1 "a cycle" "$(tree cycle "$base" 'drawing/a.h=// a' 'drawing/a.cpp=#include "drawing/b.h"' \
  'drawing/b.h=// b' 'drawing/b.cpp=#include "drawing/a.h"')" "include cycle: drawing/a -> drawing/b -> drawing/a"
# Units that form no cycle, in folders that do: through three topic folders,
# and between a folder and the one inside it.
expect 1 "a folder circle" "$(tree folders "$base" 'drawing/a.cpp=#include "view/b.h"' 'view/b.h=// b' \
  'view/c.cpp=#include "window/d.h"' 'window/d.h=// d' 'window/e.cpp=#include "drawing/f.h"' 'drawing/f.h=// f')" \
  "folder cycle: drawing -> view -> window -> drawing"
expect 1 "a folder and its subfolder" "$(tree nested "$base" 'run/run.h=// run' 'run/policy.cpp=#include "run/live/live.h"' \
  'run/live/live.h=// live' 'run/live/live.cpp=#include "run/run.h"')" "folder cycle: run -> run/live -> run"
expect 1 "an upward include" "$(tree upward "$base" 'run/run.h=// run' \
  'drawing/a.cpp=#include "run/run.h"')" 'the topic includes "run/run.h" of the run'
expect 1 "the ground on a topic" "$(tree ground "$base" 'drawing/a.h=// a' \
  'ground/b.cpp=#include "drawing/a.h"')" 'the ground includes "drawing/a.h" of the topic'
expect 0 "a topic on the renderer on the ground" "$(tree render "$base" 'render/r.h=#include "ground/lua_api.h"' \
  'render/fixed/f.cpp=#include "render/r.h"' 'drawing/a.cpp=#include "render/r.h"')"
expect 1 "the renderer on a topic" "$(tree renderup "$base" 'drawing/a.h=// a' \
  'render/r.cpp=#include "drawing/a.h"')" 'the renderer includes "drawing/a.h" of the topic'
expect 1 "the ground on the renderer" "$(tree groundup "$base" 'render/r.h=// r' \
  'ground/b.cpp=#include "render/r.h"')" 'the ground includes "render/r.h" of the renderer'
expect 1 "GL in the sound kit" "$(tree kit 'sound_kit/mixer.cpp=#include <GL/gl.h>')" \
  "the sound kit includes <GL/gl.h>"
expect 1 "an include of no file" "$(tree missing 'drawing/a.cpp=#include "drawing/none.h"')" "names no file"
exit "$failed"
