#!/bin/sh
# The web engine's link cache links again whenever anything the link reads
# has changed, and copies the outputs of a link it has seen, also to a
# clone in another place.
set -u
link_cache="$1/tools/web/cached_link.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
export VORAMI_WEB_CACHE="$scratch/cache"

# Stand-ins for emscripten's tools that the cache asks for versions, and a
# linker whose outputs hold its inputs and whose runs are counted.
mkdir -p "$scratch/bin" "$scratch/clone/src" "$scratch/clone/build/out"
printf '#!/bin/sh\necho /nowhere\n' >"$scratch/bin/em-config"
printf '#!/bin/sh\necho "emcc 1.0"\n' >"$scratch/bin/em++"
cat >"$scratch/bin/link" <<'LINK'
#!/bin/sh
echo run >>"$LINK_RUNS"
cat engine.o libs.rsp lib.a ../src/pre.js >out/demo.js
echo "wasm of $*" >out/demo.wasm
LINK
chmod +x "$scratch/bin/"*
export PATH="$scratch/bin:$PATH"
export LINK_RUNS="$scratch/runs"
touch "$LINK_RUNS"
cd "$scratch/clone/build" || exit 1
echo engine >engine.o
echo lib >lib.a
echo lib.a >libs.rsp
echo pre >../src/pre.js

link() {  # link LABEL RUNS: links in the clone at hand, and expects RUNS runs of the linker so far
  rm -f out/demo.js out/demo.wasm
  source=$(cd ../src && pwd)
  if ! bash "$link_cache" "$source" link --pre-js "$source/pre.js" engine.o -o out/demo.js @libs.rsp >/dev/null; then
    echo "FAIL: $1: the link failed"
    failed=1
  fi
  if [ "$(wc -l <"$scratch/runs")" -ne "$2" ] || [ ! -s out/demo.wasm ] ||
    [ "$(cat out/demo.js)" != "$(cat engine.o libs.rsp lib.a ../src/pre.js)" ]; then
    echo "FAIL: $1: $(wc -l <"$scratch/runs") runs of the linker where $2 were expected, or other outputs"
    failed=1
  fi
}

link "a first link" 1
link "the same link again" 1
cp -r "$scratch/clone" "$scratch/other clone"
(
  cd "$scratch/other clone/build" && link "the same link in a clone elsewhere" 1
  exit $failed
) || failed=1
echo changed >engine.o
link "an object changed" 2
echo changed >lib.a
link "an archive a response file lists changed" 3
echo changed >../src/pre.js
link "a script the page runs first changed" 4
link "all as the last link" 4
export EMCC_CFLAGS=-g
link "emcc's settings in the environment changed" 5
exit $failed
