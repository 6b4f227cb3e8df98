#!/bin/sh
# Type-checks and compiles the Mac OS X start-up shell on a machine without
# the Mac frameworks: clang with GNUstep's AppKit and Foundation headers and
# the GNU Objective-C runtime, then checks the symbols the object defines and
# needs. Core Foundation's bundle calls are declared by the GNUstep build's
# stand-in header. Exits 77 (skipped) when the compiler or the headers are
# missing.
#
# Usage: check_macosx_shell.sh SOURCE_DIR
set -eu

source_dir=${1:?usage: check_macosx_shell.sh SOURCE_DIR}
skip() {
  echo "SKIPPED: $*"
  exit 77
}

compiler=${VORAMI_OBJCXX:-clang++}
command -v "$compiler" >/dev/null 2>&1 || skip "no $compiler to compile Objective-C++ with"
command -v nm >/dev/null 2>&1 || skip "no nm to read the object's symbols"

gnustep_headers=$(gnustep-config --variable=GNUSTEP_SYSTEM_HEADERS 2>/dev/null || echo /usr/include/GNUstep)
[ -f "$gnustep_headers/AppKit/AppKit.h" ] && [ -f "$gnustep_headers/Foundation/Foundation.h" ] ||
  skip "GNUstep's AppKit headers are not installed (Debian: libgnustep-gui-dev)"

# Debian's GNUstep is built on GCC's Objective-C runtime; clang does not
# bring that runtime's headers, so they are taken from GCC's include folder.
gcc_include=$(gcc -print-file-name=include 2>/dev/null || true)
[ -n "$gcc_include" ] && [ -f "$gcc_include/objc/objc.h" ] ||
  skip "the GNU Objective-C runtime headers are not installed (Debian: libobjc-12-dev)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Only the objc folder, so GCC's other headers do not shadow clang's own.
ln -s "$gcc_include/objc" "$work/objc"

library_flags=$(pkg-config --cflags lua5.1 | sed 's/-I/-isystem /g')
object="$work/macosx.o"
# shellcheck disable=SC2086
"$compiler" -c -o "$object" -x objective-c++ -std=c++17 -Wall -Wextra -Werror \
  -fobjc-runtime=gcc -fconstant-string-class=NSConstantString -fobjc-exceptions \
  -DGNUSTEP -DGNUSTEP_BASE_LIBRARY=1 -DGNU_GUI_LIBRARY=1 -DGNU_RUNTIME=1 \
  -isystem "$work" -isystem "$source_dir/src/shells/gnustep" -isystem "$gnustep_headers" $library_flags -I"$source_dir/src" \
  "$source_dir/src/shells/macosx.mm"

symbols=$(nm "$object")
status=0
expect() {
  if ! printf '%s\n' "$symbols" | grep -Eq "^ *[0-9a-f]* *$1 $2\$"; then
    echo "missing symbol: $1 $2 ($3)"
    status=1
  fi
}
expect T main "the process entry"
expect U SDL_main "the engine's entry, with C linkage"
expect U _Z22vorami_postQuitRequestv "the quit command's request"
expect U CPSGetCurrentProcess "process-services call with C linkage"
expect U CPSEnableForegroundOperation "process-services call with C linkage"
expect U CPSSetFrontProcess "process-services call with C linkage"
expect U CFBundleGetInfoDictionary "the bundle's Info.plist"
expect D _OBJC_CLASS_SDLApplication "the application class"
expect D _OBJC_CLASS_SDLMain "the application delegate"
[ "$status" -eq 0 ] && echo "macosx.mm compiles against GNUstep's AppKit (GNU runtime) with -Wall -Wextra -Werror"
exit "$status"
