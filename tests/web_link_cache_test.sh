#!/bin/sh
# The web engine's link cache links again whenever anything the link reads
# has changed, and copies the outputs of a link it has seen.
set -u
link_cache="$1/tools/web/cached_link.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
export VORAMI_WEB_CACHE="$scratch/cache"

# A stand-in linker: its outputs hold its inputs, and each run is counted.
mkdir -p "$scratch/tree/out"
cat >"$scratch/link" <<'LINK'
#!/bin/sh
echo run >>runs
cat engine.o libs.rsp lib.a pre.js >out/demo.js
echo "wasm of $*" >out/demo.wasm
LINK
chmod +x "$scratch/link"
cd "$scratch/tree" || exit 1
echo engine >engine.o
echo lib >lib.a
echo lib.a >libs.rsp
echo pre >pre.js

link() {  # link LABEL RUNS: links, and expects RUNS runs of the linker so far
  rm -f out/demo.js out/demo.wasm
  if ! bash "$link_cache" /nowhere "$scratch/link" --pre-js pre.js engine.o -o out/demo.js @libs.rsp >/dev/null; then
    echo "FAIL: $1: the link failed"
    failed=1
  fi
  if [ "$(wc -l <runs)" -ne "$2" ] || [ "$(cat out/demo.js)" != "$(cat engine.o libs.rsp lib.a pre.js)" ] ||
    [ ! -s out/demo.wasm ]; then
    echo "FAIL: $1: $(wc -l <runs) runs of the linker where $2 were expected, or other outputs"
    failed=1
  fi
}

touch runs
link "a first link" 1
link "the same link again" 1
echo changed >engine.o
link "an object changed" 2
echo changed >lib.a
link "an archive a response file lists changed" 3
echo changed >pre.js
link "a script the page runs first changed" 4
link "all as the last link" 4
export EMCC_CFLAGS=-g
link "emcc's settings in the environment changed" 5
exit $failed
