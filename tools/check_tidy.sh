#!/usr/bin/env bash
# Fails when clang-tidy, with the repository's .clang-tidy, finds a fault in a
# source under src/; the flags come from BUILD's compile_commands.json.
#   tools/check_tidy.sh BUILD
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2
build=${1:?usage: tools/check_tidy.sh BUILD}
# run-clang-tidy prints each command and colours its findings: only the
# findings are kept, as plain text. The build's -Werror is lifted, as the
# compiler's own warnings are the build's to judge, with its own compiler.
run-clang-tidy -p "$build" -j "$(nproc)" -quiet -extra-arg=-Wno-error "$PWD/src/" 2>&1 |
  sed -E 's/\x1b\[[0-9;]*m//g' | grep -vE '^clang-tidy(-[0-9]+)? |^[0-9]+ warnings? generated\.$'
status=${PIPESTATUS[0]}
[ "$status" -eq 0 ] && echo "clang-tidy: no findings under src/"
exit "$status"
