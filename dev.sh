#!/usr/bin/env bash
# Developer entry point on Debian 12:
#   ./dev.sh example    install what the example needs, build vorami, run
#                       examples/hello (headless: captures 5 seconds of it to
#                       build/)
#   ./dev.sh test       install what is missing, build, run the test suite
#                       (the GNUstep shell's tests included)
#   ./dev.sh test-luajit  the suite's tests that run scripts, built against LuaJIT (build-luajit)
#   ./dev.sh sanitize   the suite built with AddressSanitizer and UBSan, but the page's tests
#   ./dev.sh tsan       the tests of the sound kit, music, capture and live
#                       runs built with ThreadSanitizer (build-tsan)
#   ./dev.sh soak       build, run a demo with music, streams and images for a
#                       minute (SOAK_MINUTES) through a private sound server
#                       and check memory, audio callback length and music
#                       positions
#   ./dev.sh sound      build, play through a private sound server and check
#                       the recorded tone, the module's pace over a minute
#                       (SOUND_SECONDS) and the latency the script sees
#   ./dev.sh fuzz       the media loaders under libFuzzer (clang), a minute
#                       each (FUZZ_SECONDS), all three at once, failing on
#                       any crash, hang or leak
#   ./dev.sh check      the sources formatted as .clang-format says, the
#                       includes under src/ following the layers, without
#                       cycles, and src/ clean under the checks of .clang-tidy
#   ./dev.sh gnustep    only the tests of the Mac OS X shell built against
#                       GNUstep and run from application bundles
#   ./dev.sh web        build the web engine (build-web/web: vorami.js,
#                       vorami.wasm, the page) with Debian's emscripten, its
#                       libraries from Debian's source packages (cached in
#                       ~/.cache/vorami-web), and the native build/vorami
#   ./dev.sh web-test   build the web engine (as ./dev.sh web) and compare it
#                       in headless Chromium with captures of the same demos
set -euo pipefail
cd "$(dirname "$0")"

# What building and running vorami needs; the example installs only these
# (without a display it captures offscreen, so it needs no virtual display).
EXAMPLE_PACKAGES=(
  build-essential cmake pkg-config
  libsdl1.2-compat-dev libgl-dev libglu1-mesa-dev liblua5.1-0-dev libsoil-dev
  libopenmpt-dev libmpg123-dev libsndfile1-dev libsoxr-dev libkissfft-dev libpng-dev libjpeg-dev
  libgl1-mesa-dri libx11-dev
  libegl-dev  # a capture without a display draws through EGL
  xfonts-base zlib1g-dev  # the live window's error font, read from its gzip'd PCF file at build time
)
VIRTUAL_DISPLAY_PACKAGES=(xvfb xauth)
PACKAGES=(
  "${EXAMPLE_PACKAGES[@]}" "${VIRTUAL_DISPLAY_PACKAGES[@]}"
  libluajit-5.1-dev libgtest-dev libgmock-dev libbenchmark-dev
  ffmpeg  # optional for vorami; here so that the tests of video captures run
  clang libclang-rt-14-dev libgnustep-gui-dev libobjc-12-dev gnustep-back0.29
  clang-format clang-tidy python3 git ccache
  pulseaudio pulseaudio-utils
  chromium  # the exported page's tests open it headless
)

# What building the web engine needs besides the native one's packages:
# the compiler, and what unpacks and builds Debian's source packages.
WEB_PACKAGES=(emscripten dpkg-dev patch xz-utils bzip2)

# How long an install waits for another one that holds the package
# manager's lock, in seconds.
APT_LOCK_WAIT=600

# apt-get update does not wait for the lock of the package lists, so it is
# tried again while another process holds that lock.
update_package_lists() {  # update_package_lists SUDO...
  local log waited=0
  log=$(mktemp)
  until "$@" apt-get -o DPkg::Lock::Timeout="$APT_LOCK_WAIT" update 2>"$log"; do
    cat "$log" >&2
    if ! grep -q 'Could not get lock' "$log" || [ "$waited" -ge "$APT_LOCK_WAIT" ]; then
      rm -f "$log"
      return 1
    fi
    echo "Waiting for the package manager's lock..." >&2
    sleep 5
    waited=$((waited + 5))
  done
  cat "$log" >&2
  rm -f "$log"
}

install_missing() {  # install_missing [PACKAGE...]; all of PACKAGES by default
  local wanted=("$@") missing=()
  [ ${#wanted[@]} -eq 0 ] && wanted=("${PACKAGES[@]}")
  # One query for all of them: a package it does not list as installed is missing.
  local installed
  installed=" $(dpkg-query -W -f='${db:Status-Status}:${Package} ' "${wanted[@]}" 2>/dev/null || true) "
  for package in "${wanted[@]}"; do
    [[ $installed == *" installed:$package "* ]] || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  update_package_lists "${sudo[@]}"
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout="$APT_LOCK_WAIT" install -y "${missing[@]}"
}

# Compilers run through ccache. Its cache stays outside the clone (ccache's
# own default, ~/.cache/ccache, unless CCACHE_DIR says otherwise), so a fresh
# clone builds from it; paths are hashed relative to the clone, whose place
# then does not matter, and an empty cache only makes the first build slow.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR=true
compiler_launcher=()
if command -v ccache >/dev/null; then
  compiler_launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
    -DCMAKE_OBJCXX_COMPILER_LAUNCHER=ccache)
fi

build() {  # build DIR [cmake options...]
  local dir=$1
  shift
  # The tests and benchmarks are asked for by name, as the example's build
  # leaves them out of the same folder.
  cmake -S . -B "$dir" -DBUILD_TESTING=ON -DVORAMI_BENCHMARKS=ON "${compiler_launcher[@]}" "$@"
  cmake --build "$dir" -j "$(nproc)"
}

# The main tree, with the Mac OS X shell built against GNUstep beside the
# Linux one, so that its tests run with the others.
build_main() {
  build build -DVORAMI_GNUSTEP_SHELL=ON
}

# The web engine in build-web/web and the native build/vorami that exports
# demos with it. Emscripten's optimiser needs Debian's node modules, which a
# node of another origin on the PATH does not look for.
build_web() {  # build_web [cmake options of the main tree...]
  cmake -S . -B build -DBUILD_TESTING=ON -DVORAMI_BENCHMARKS=ON -DVORAMI_GNUSTEP_SHELL=ON "${compiler_launcher[@]}" \
    "$@" >/dev/null
  cmake --build build --target vorami -j "$(nproc)"
  export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
  # emcc's cache of system libraries lives beside the libraries' (see
  # tools/web/build_libraries.sh), outside the clone.
  export EM_CACHE=${EM_CACHE:-${VORAMI_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vorami-web}/emcache} EM_FROZEN_CACHE=
  VORAMI_WEB_JOBS=$(nproc) tools/web/build_libraries.sh build-web
  emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release "${compiler_launcher[@]}" >/dev/null
  cmake --build build-web -j "$(nproc)"
  local bytes
  bytes=$(($(stat -c %s build-web/web/vorami.js) + $(stat -c %s build-web/web/vorami.wasm)))
  echo "The web engine is in build-web/web: vorami.js and vorami.wasm, $((bytes / 1024)) KiB."
}

# Runs a command on the real display, or on a virtual one when there is none.
with_display() {
  if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a -s "-screen 0 1280x1024x24" "$@"; fi
}

# Every test that needs a display has an X server to itself while it runs
# (tests/support/own_display.h). Many cases spend their time waiting for a
# run to reach a point, so three times as many tests run at once as there
# are CPUs, which keeps them busy; never more than 32, for the memory.
suite_jobs() {  # suite_jobs TESTS_PER_CPU
  local jobs=$(($1 * $(nproc)))
  echo $((jobs < 32 ? jobs : 32))
}
# The cases that must run alone (label at_pace, tests/CMakeLists.txt) run
# first, by themselves, so that the others need not all end for them halfway
# (where a filter leaves none, ctest says that it found no test).
# CTest starts the tests that took longest in the tree's last run first. A
# fresh clone has no run of its own, so each tree's times are kept outside
# the clone too, as ccache's cache is (~/.cache/vorami-test-times/), handed
# to a tree that has none and taken back after its run; without them the
# long tests of a fresh tree may start last and end its suite alone.
suite_runner=()
run_suite() {  # run_suite DIR TESTS_PER_CPU [ctest options...], ctest under "${suite_runner[@]}"
  local dir=$1 jobs kept_times
  jobs=$(suite_jobs "$2")
  shift 2
  kept_times=${XDG_CACHE_HOME:-$HOME/.cache}/vorami-test-times/$(basename "$dir").txt
  (
    cd "$dir"
    times=Testing/Temporary/CTestCostData.txt
    if [ ! -f "$times" ] && [ -f "$kept_times" ]; then
      mkdir -p Testing/Temporary
      cp "$kept_times" "$times"
    fi
    status=0
    "${suite_runner[@]}" ctest --output-on-failure -L '^at_pace$' "$@" || status=$?
    "${suite_runner[@]}" ctest --output-on-failure -j "$jobs" -LE '^at_pace$' "$@" || status=$?
    if [ -f "$times" ]; then
      mkdir -p "$(dirname "$kept_times")"
      cp "$times" "$kept_times"
    fi
    exit "$status"
  )
}

case "${1:-}" in
  example)
    install_missing "${EXAMPLE_PACKAGES[@]}"
    # Only the engine: the test suite and the benchmarks are built by
    # ./dev.sh test, with the packages they need.
    cmake -S . -B build -DBUILD_TESTING=OFF -DVORAMI_BENCHMARKS=OFF
    cmake --build build --target vorami -j "$(nproc)"
    if [ -n "${DISPLAY:-}" ]; then
      (cd examples/hello && ../../build/vorami)
    else
      # Headless: nobody would see the demo, so a few seconds of it are
      # captured instead (offscreen, no X server needed), as a video when
      # ffmpeg is there, else as PNG frames with the sound.
      out=build/hello-capture
      command -v ffmpeg >/dev/null && out=build/hello.mp4
      echo "No display: capturing 5 seconds of examples/hello."
      build/vorami --capture "$out" --seconds 5 examples/hello
      if [ -d "$out" ]; then
        echo "The frames are in $out/frame-*.png, the sound in $out/audio.wav."
      else
        echo "The video is $out."
      fi
    fi
    ;;
  test)
    install_missing
    build_main
    run_suite build 3
    ;;
  test-luajit)
    install_missing
    # The benchmarks build in the main tree; bench/compare_lua_builds.sh
    # asks for this tree's when it compares the two.
    build build-luajit -DVORAMI_LUAJIT=ON -DVORAMI_BENCHMARKS=OFF
    run_suite build-luajit 3
    ;;
  sanitize)
    install_missing
    # Debug's assertions with the light optimisation the sanitizers are
    # meant to run at.
    build build-sanitize -DVORAMI_SANITIZE=ON -DVORAMI_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_C_FLAGS_DEBUG='-g -O1' -DCMAKE_CXX_FLAGS_DEBUG='-g -O1'
    # The X11, GLX, Mesa, D-Bus and SDL libraries keep allocations for the
    # life of the process; the suppressions name only them. Libraries stay
    # loaded to the end, where the leak report must still name them.
    # Suppressions used are not listed, as that would change the output the
    # tests compare. Mesa's software rasterizer draws on the calling thread:
    # its worker threads only make the suite slower on few CPUs.
    # This runtime (GCC 12's) reads a dynamic TLS block that malloc placed 16
    # bytes into a page as one with the header glibc dropped in 2.25: it
    # takes the allocator's chunk header for the block's bounds, and the
    # leak check at exit crashes scanning from an allocation's stack number
    # (llvmpipe's libLLVM block lands there by the heap's layout). It finds
    # no other block's bounds on this glibc, so it is not asked to look; the
    # blocks stay reachable through the loader's vector of them.
    # Frames are named by library and offset only: naming the functions of
    # every allocation the libraries keep, to hold it against the
    # suppressions, cost each process of the suite about a quarter of a
    # second. A failed run runs its failed tests once more with the names.
    root=$PWD
    sanitized() {  # sanitized SYMBOLIZE COMMAND...
      LP_NUM_THREADS=0 LD_PRELOAD="$root/build-sanitize/tests/libvorami_keep_libraries_loaded.so" \
        ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:verify_asan_link_order=0:intercept_tls_get_addr=0:symbolize=$1 \
        LSAN_OPTIONS="suppressions=$root/tests/system_leaks.supp:print_suppressions=0" \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "${@:2}"
    }
    status=0
    sanitized 0 run_suite build-sanitize 3 || status=$?
    if [ "$status" -ne 0 ]; then
      echo "== The failed tests once more, with the functions named in their reports:"
      (cd build-sanitize && sanitized 1 ctest --output-on-failure --rerun-failed) || true
      exit "$status"
    fi
    ;;
  tsan)
    install_missing
    build build-tsan -DVORAMI_TSAN=ON -DVORAMI_BENCHMARKS=OFF
    # The tests of the threads: the kit's, the music topic's, the mix's
    # spectrum, captures and live runs, in-process and through the real
    # binary, where a report fails the run by its exit status and stderr.
    # The suppressions name only system libraries: Mesa, SDL, PulseAudio.
    suppressions=$PWD/tests/tsan.supp
    # Kernels that randomise more address bits than the sanitizer's memory
    # layout allows make it stop at start; the run is unrandomised where it
    # may be (a container may forbid it).
    fixed_layout=()
    setarch "$(uname -m)" -R true 2>/dev/null && fixed_layout=(setarch "$(uname -m)" -R)
    suite_runner=(with_display "${fixed_layout[@]}")
    TSAN_OPTIONS="suppressions=$suppressions:print_suppressions=0:second_deadlock_stack=1" \
      run_suite build-tsan 3 \
      -R '^(Music[^.#]*|PullMode|DamagedMedia|SpectrumOfTheMix|Capture|Captures/[^.#]*|Commands/CaptureMistake|Live(Command|Run))([.#]|$)'
    ;;
  soak)
    install_missing
    build_main
    with_display tools/with_sound_server.sh build/tools/soak --minutes "${SOAK_MINUTES:-1}"
    ;;
  sound)
    install_missing
    build_main
    with_display tools/with_sound_server.sh build/tools/sound_server_check --seconds "${SOUND_SECONDS:-60}"
    ;;
  fuzz)
    install_missing
    CC=clang CXX=clang++ cmake -S . -B build-fuzz "${compiler_launcher[@]}" -DVORAMI_FUZZ=ON -DBUILD_TESTING=OFF \
      -DVORAMI_BENCHMARKS=OFF
    cmake --build build-fuzz --target fuzzers -j "$(nproc)"
    fuzz_dir=build-fuzz/fuzz
    rm -rf "$fuzz_dir/seeds" "$fuzz_dir/logs"
    mkdir -p "$fuzz_dir/logs" "$fuzz_dir/artifacts"
    "$fuzz_dir/make_fuzz_seeds" "$fuzz_dir/seeds"
    # Leaks that only the libraries can fix are listed in the suppressions.
    export LSAN_OPTIONS="suppressions=$PWD/fuzz/leak_suppressions.txt"
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    # One fuzzer's run; its status says whether it found a fault.
    run_fuzzer() {  # run_fuzzer KIND
      local kind=$1 fuzzer max_len runner=()
      case $kind in
        module) fuzzer=module_open_fuzzer max_len=16384 ;;
        stream) fuzzer=stream_decode_fuzzer max_len=16384 ;;
        image) fuzzer=image_load_fuzzer max_len=4096 runner=(with_display) ;;
      esac
      mkdir -p "$fuzz_dir/corpus/$kind"
      local log="$fuzz_dir/logs/$kind.log"
      # Memory is judged by what is used: SOIL's inflater may reserve
      # gigabytes it never touches for a damaged PNG, which is no fault.
      (cd "$fuzz_dir" && "${runner[@]}" "./$fuzzer" -max_total_time="${FUZZ_SECONDS:-60}" \
        -timeout=25 -rss_limit_mb=2560 -malloc_limit_mb=16384 -max_len="$max_len" -print_final_stats=1 \
        -artifact_prefix="artifacts/$kind-" "corpus/$kind" "seeds/$kind") >"$log" 2>&1 &&
        ! grep -qE 'ERROR: [A-Za-z]+Sanitizer|runtime error:' "$log"
    }
    # Each fuzzer is one process: all three run at once, each for its full
    # time (on fewer CPUs they share them), and the logs are read in order
    # once all have ended.
    kinds=(module stream image)
    declare -A fuzz_pid fuzz_status
    for kind in "${kinds[@]}"; do
      echo "== $kind fuzzer: ${FUZZ_SECONDS:-60} s, log in $fuzz_dir/logs/$kind.log"
      run_fuzzer "$kind" &
      fuzz_pid[$kind]=$!
    done
    for kind in "${kinds[@]}"; do
      status=0
      wait "${fuzz_pid[$kind]}" || status=$?
      fuzz_status[$kind]=$status
    done
    fuzz_failed=0
    for kind in "${kinds[@]}"; do
      log="$fuzz_dir/logs/$kind.log"
      if [ "${fuzz_status[$kind]}" -ne 0 ]; then
        echo "== $kind fuzzer FAILED:"
        tail -n 60 "$log"
        fuzz_failed=1
      fi
      echo "== $kind fuzzer:"
      grep -E '^(Done [0-9]+ runs|stat::)' "$log" || true
    done
    exit "$fuzz_failed"
    ;;
  check)
    install_missing
    tools/check_format.sh
    python3 tools/check_includes.py
    # Configuring writes the compile_commands.json clang-tidy reads; the
    # generated headers are all it needs built.
    cmake -S . -B build-check -DBUILD_TESTING=OFF -DVORAMI_BENCHMARKS=OFF >/dev/null
    cmake --build build-check --target vorami_generated_headers >/dev/null
    tools/check_tidy.sh build-check
    ;;
  gnustep)
    install_missing
    build_main
    run_suite build 3 -R '^GnustepShell\.'
    ;;
  web)
    install_missing "${EXAMPLE_PACKAGES[@]}" "${WEB_PACKAGES[@]}"
    build_web
    ;;
  web-test)
    install_missing
    install_missing "${WEB_PACKAGES[@]}"
    # The main tree is configured once, with the tests of the web engine.
    build_web -DVORAMI_WEB_TESTS=ON
    cmake --build build -j "$(nproc)"
    # Each comparison runs a Chromium of several processes: one per CPU.
    (cd build && ctest --output-on-failure -j "$(nproc)" -R '^(Demos/BrowserMatchesCapture|WebEngine)\.')
    ;;
  *)
    echo "usage: $0 example|test|test-luajit|sanitize|tsan|fuzz|soak|check|gnustep|sound|web|web-test" >&2
    exit 2
    ;;
esac
