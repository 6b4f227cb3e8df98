#!/usr/bin/env bash
# Runs the benchmarks that measure both renderers (the 20 000-line frame, the
# particle scene, the empty frame) from build/, the two renderers' runs
# interleaved at random so that a shared machine's load falls on both, and
# prints the ratios of their medians: the shader renderer against the fixed
# one, the shader renderer's line frame (and the script's calls alone, with
# no window to draw in) against the same lines drawn from one vertex array in C, and
# the empty frame against the same frame drawn
# through sdl12-compat's scaling framebuffer. Extra arguments go to every
# benchmark run (the default is ten repetitions).
set -euo pipefail
cd "$(dirname "$0")/.."

with_display() {
  if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a -s "-screen 0 1280x1024x24" "$@"; fi
}

cmake --build build --target drawing_bench lua_scene_bench empty_frame_bench -j "$(nproc)" >/dev/null

results=$(mktemp)
trap 'rm -f "$results" "$results.csv"' EXIT
run() {
  with_display "build/bench/$1" --benchmark_filter="$2" --benchmark_repetitions=10 \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    --benchmark_out="$results.csv" --benchmark_out_format=csv "${@:3}" >/dev/null 2>&1
  # Rows after the CSV header: name, iterations, real time, ...; the medians only.
  awk -F, '/_median"/ { gsub(/"/, "", $1); sub(/\/(real|manual)_time_median$/, "", $1); print $1, $3 }' \
    "$results.csv" >>"$results"
}
run drawing_bench 'LineFrame' "$@"
run lua_scene_bench 'ParticleFrame' "$@"
run empty_frame_bench '.' "$@"

awk '
  { time[$1] = $2 }
  END {
    printf "20 000-line frame, shaders / fixed:                    %.2f\n", \
      time["BM_LineFrameFromScript/shaders"] / time["BM_LineFrameFromScript/fixed"]
    printf "20 000-line frame, shaders / one vertex array in C:    %.2f\n", \
      time["BM_LineFrameFromScript/shaders"] / time["BM_LineFrameFromOneArrayInC"]
    printf "20 000-line frame, fixed / one vertex array in C:      %.2f\n", \
      time["BM_LineFrameFromScript/fixed"] / time["BM_LineFrameFromOneArrayInC"]
    printf "20 000-line script alone, no window / one array:      %.2f\n", \
      time["BM_LineFrameScriptAlone"] / time["BM_LineFrameFromOneArrayInC"]
    printf "particle frame, shaders / fixed:                       %.2f\n", \
      time["BM_ParticleFrame/shaders"] / time["BM_ParticleFrame/fixed"]
    printf "empty 800 x 600 frame / through the framebuffer, fixed:   %.2f\n", \
      time["BM_EmptyFrame/fixed"] / time["BM_EmptyFrameThroughTheLibrarysFramebuffer/fixed"]
    printf "empty 800 x 600 frame / through the framebuffer, shaders: %.2f\n", \
      time["BM_EmptyFrame/shaders"] / time["BM_EmptyFrameThroughTheLibrarysFramebuffer/shaders"]
  }' "$results"
