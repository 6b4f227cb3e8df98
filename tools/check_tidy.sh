#!/bin/sh
# Fails when clang-tidy, with the repository's .clang-tidy, finds a fault in a
# source under src/; the flags come from BUILD's compile_commands.json. A
# source found clean before with the very same inputs is not checked again
# (tools/check_tidy.py says which inputs).
#   tools/check_tidy.sh BUILD
cd "$(dirname "$0")/.." || exit 2
exec python3 tools/check_tidy.py "${1:?usage: tools/check_tidy.sh BUILD}"
