#!/usr/bin/env bash
# Developer entry point on Debian 12:
#   ./dev.sh example    install what is missing, build, run examples/hello
#                       (headless: 10 seconds on a virtual display, silent)
#   ./dev.sh test       install what is missing, build, run the test suite
#   ./dev.sh sanitize   the same suite built with AddressSanitizer and UBSan
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(
  build-essential cmake pkg-config
  libsdl1.2-compat-dev libgl-dev libglu1-mesa-dev liblua5.1-0-dev libsoil-dev
  libopenmpt-dev libmpg123-dev libsndfile1-dev libsoxr-dev libkissfft-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth libgl1-mesa-dri
  clang libgnustep-gui-dev
)

install_missing() {
  local missing=()
  for package in "${PACKAGES[@]}"; do
    dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y "${missing[@]}"
}

build() {  # build DIR [cmake options...]
  local dir=$1
  shift
  cmake -S . -B "$dir" "$@"
  cmake --build "$dir" -j "$(nproc)"
}

# Runs a command on the real display, or on a virtual one when there is none.
with_display() {
  if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a -s "-screen 0 1280x1024x24" "$@"; fi
}

run_suite() {  # run_suite DIR
  (cd "$1" && with_display ctest --output-on-failure -j "$(nproc)")
}

case "${1:-}" in
  example)
    install_missing
    build build
    if [ -n "${DISPLAY:-}" ]; then
      (cd examples/hello && ../../build/vorami)
    else
      # Headless: nobody can press Escape, so the demo gets ten seconds on a
      # virtual display and silent audio, then Ctrl-C (SIGINT) ends it.
      echo "No display: running examples/hello headless for 10 seconds."
      (cd examples/hello && SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" \
        with_display timeout --preserve-status -s INT 10 ../../build/vorami)
    fi
    ;;
  test)
    install_missing
    build build
    run_suite build
    ;;
  sanitize)
    install_missing
    build build-sanitize -DVORAMI_SANITIZE=ON -DVORAMI_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug
    # Leak detection is off: the X11, GLX and Mesa libraries keep allocations
    # for the life of the process that LeakSanitizer would report as leaks.
    ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      run_suite build-sanitize
    ;;
  *)
    echo "usage: $0 example|test|sanitize" >&2
    exit 2
    ;;
esac
