#!/usr/bin/env bash
# Links the web engine through a cache of earlier links, as ccache compiles.
#   cached_link.sh SOURCE_DIR LINK_COMMAND...
# wasm-opt's pass over the linked engine is most of a minute of CPU, and a
# fresh clone links the very same objects again. A link is known by the hash
# of its command (the source folder's path taken out), of every file it
# names (objects, archives, response files and what they list, the page's
# scripts), of emcc's settings in the environment and of the toolchain (the
# versions and files of emcc, clang, wasm-ld, wasm-opt and node, and emcc's
# system libraries). A link seen before copies its .js and .wasm from the
# cache, in $VORAMI_WEB_CACHE/links/ (~/.cache/vorami-web/links/ by default),
# which keeps the last few.
set -euo pipefail
source_dir=$1
shift
cache=${VORAMI_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vorami-web}/links
kept_links=4

output=
files=()
previous=
for argument in "$@"; do
  if [ "$previous" = -o ]; then
    output=$argument
  elif [[ $argument == @* && -f ${argument#@} ]]; then
    files+=("${argument#@}")
    for listed in $(cat "${argument#@}"); do
      [ -f "$listed" ] && files+=("$listed")
    done
  elif [ -f "$argument" ]; then
    files+=("$argument")
  fi
  previous=$argument
done
if [ -z "$output" ]; then
  exec "$@"
fi
wasm=${output%.js}.wasm

toolchain() {
  local llvm binaryen tool
  llvm=$(em-config LLVM_ROOT 2>/dev/null || true)
  binaryen=$(em-config BINARYEN_ROOT 2>/dev/null || true)
  { em++ --version | head -n 1; } 2>/dev/null || true
  "$binaryen/bin/wasm-opt" --version 2>/dev/null || true
  for tool in "$(command -v em++)" "$llvm/clang" "$llvm/wasm-ld" "$binaryen/bin/wasm-opt" "$(command -v node)"; do
    stat -L -c '%n %s %Y' "$tool" 2>/dev/null || echo "$tool"
  done
  # emcc's system libraries, built into its cache from emcc's own sources.
  find "${EM_CACHE:-/usr/share/emscripten/cache}/sysroot/lib" -name '*.a' -printf '%P %s\n' 2>/dev/null | sort || true
}

key=$(
  {
    printf '%s\n' "${@//"$source_dir"/<source>}"
    # (with no file named, sha256sum would wait on standard input)
    sha256sum "${files[@]}" </dev/null | cut -c1-64
    env | grep '^EMCC_' | sort || true
    toolchain
  } | sha256sum | cut -c1-32
)
entry=$cache/$key

if [ -f "$entry/$(basename "$output")" ] && [ -f "$entry/$(basename "$wasm")" ]; then
  cp "$entry/$(basename "$output")" "$output"
  cp "$entry/$(basename "$wasm")" "$wasm"
  touch "$entry"
  echo "Linked from the cache of earlier links: $entry"
  exit 0
fi

"$@"
mkdir -p "$cache"
staging=$(mktemp -d "$cache/.new.XXXXXX")
cp "$output" "$wasm" "$staging/"
rm -rf "$entry"
mv "$staging" "$entry" 2>/dev/null || rm -rf "$staging"
# The oldest links beyond the last few go.
find "$cache" -mindepth 1 -maxdepth 1 -name '[0-9a-f]*' -printf '%T@ %p\n' | sort -rn | tail -n +$((kept_links + 1)) |
  cut -d' ' -f2- | xargs -r rm -rf
