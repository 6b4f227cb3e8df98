#!/usr/bin/env bash
# Builds the Lua 5.1 build (build/) and the LuaJIT build (build-luajit/),
# runs the particle scene's benchmark of each, one after the other, and
# prints, with the fixed renderer, the LuaJIT build's speed-up: frames per second, and the particle
# loop's CPU time inside the frame; and the most any build could gain, the
# Lua 5.1 frame against the same picture drawn from one C array with no
# script work. Extra arguments go to both benchmark runs.
set -euo pipefail
cd "$(dirname "$0")/.."

with_display() {
  if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a -s "-screen 0 1280x1024x24" "$@"; fi
}

for build in build build-luajit; do
  option=OFF
  [ "$build" = build-luajit ] && option=ON
  cmake -S . -B "$build" -DVORAMI_LUAJIT="$option" -DVORAMI_BENCHMARKS=ON >/dev/null
  cmake --build "$build" --target lua_scene_bench -j "$(nproc)" >/dev/null
done

results=$(mktemp)
trap 'rm -f "$results"' EXIT
for build in build build-luajit; do
  echo "== $build"
  with_display "$build/bench/lua_scene_bench" --benchmark_out="$results.$build" --benchmark_out_format=csv "$@"
  # Rows after the CSV header: name, iterations, real time, CPU time, unit;
  # the name keeps its renderer (BM_ParticleFrame/fixed).
  awk -F, -v build="$build" '/^"BM_/ { gsub(/"/, "", $1); sub(/\/(real|manual)_time.*/, "", $1); print build, $1, $3 }' \
    "$results.$build" >>"$results"
  rm -f "$results.$build"
done

awk '
  { time[$1 "," $2] = $3 }
  END {
    printf "frames per second, LuaJIT / Lua 5.1:             %.2f\n", \
      time["build,BM_ParticleFrame/fixed"] / time["build-luajit,BM_ParticleFrame/fixed"]
    printf "particle loop CPU time, Lua 5.1 / LuaJIT:        %.2f\n", \
      time["build,BM_ParticleLoopInFrame"] / time["build-luajit,BM_ParticleLoopInFrame"]
    printf "share of that frame the background alone takes:  %.2f\n", \
      time["build-luajit,BM_BackgroundOnlyFrame/fixed"] / time["build-luajit,BM_ParticleFrame/fixed"]
    printf "most any build could gain, Lua 5.1 / points in C: %.2f\n", \
      time["build,BM_ParticleFrame/fixed"] / time["build,BM_PointsFromOneArrayInCFrame"]
  }' "$results"
