#!/bin/sh
# Fails when a C++ or Objective-C++ source in the repository differs from what
# clang-format makes of it with the repository's .clang-format.
cd "$(dirname "$0")/.." || exit 2
git ls-files -z '*.cpp' '*.h' '*.mm' | xargs -0 clang-format --dry-run -Werror
