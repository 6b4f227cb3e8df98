// Where the benchmarks find the real vorami and the sources, as absolute
// paths, compiled into bench_paths.cpp alone so that the benchmarks' other
// objects are the same in every clone (tests/support/build_paths.h).
#pragma once

extern const char kVoramiBinary[];  // the real vorami
extern const char kSourceDir[];     // the repository's root
