// Preloaded into the real binary by the real-time callback test. It wraps
// the audio callback the program hands to SDL_OpenAudio and counts, inside
// that callback and once VORAMI_CALLBACK_WARMUP_MS have passed since start,
// every call to malloc, calloc, realloc, free, pthread_mutex_lock, open,
// read and write. At exit it writes "name count" lines to the file named
// by VORAMI_CALLBACK_REPORT, then "callbacks N".
#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

extern "C" {
// The C library's own entry points to its allocator. Calling them directly spares the wrappers
// below a dlsym lookup, which may itself allocate and so come back into them.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
}

namespace {

// kCalls is the number of kinds and sizes both arrays below; kNames must keep the order of the
// enumerators.
enum Call { kMalloc, kCalloc, kRealloc, kFree, kMutexLock, kOpen, kRead, kWrite, kCalls };
const char* const kNames[kCalls] = {"malloc", "calloc", "realloc", "free", "pthread_mutex_lock",
                                    "open",   "read",   "write"};

std::atomic<long> counts[kCalls];
std::atomic<long> callbacks{0};
std::atomic<bool> warm{false};
// Set per thread, so that calls made by other threads while the callback runs are not counted.
thread_local bool inCallback = false;
const auto started = std::chrono::steady_clock::now();
long warmUpMs = 0;

void (*programCallback)(void*, Uint8*, int) = nullptr;

// Runs inside malloc and the lock function themselves, so it must neither allocate nor lock; it
// only touches atomics and a thread's own flag.
inline void note(Call call) {
  if (inCallback && warm.load(std::memory_order_relaxed)) counts[call].fetch_add(1, std::memory_order_relaxed);
}

// Stands in for the program's callback and passes its arguments on unchanged. The first callback
// to begin after the warm-up turns counting on and is itself counted, as `warm` is set before
// `callbacks` is raised; it is never cleared again.
void countedCallback(void* user, Uint8* stream, int length) {
  if (!warm.load(std::memory_order_relaxed) &&
      std::chrono::steady_clock::now() - started > std::chrono::milliseconds(warmUpMs))
    warm.store(true);
  if (warm.load(std::memory_order_relaxed)) callbacks.fetch_add(1);
  inCallback = true;
  programCallback(user, stream, length);
  inCallback = false;
}

// RTLD_NEXT finds the definition that follows this library in the search order; a plain lookup
// could return the wrapper itself.
template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

using OpenAudio = int (*)(SDL_AudioSpec*, SDL_AudioSpec*);
using MutexLock = int (*)(pthread_mutex_t*);
using Open = int (*)(const char*, int, ...);
using ReadWrite = ssize_t (*)(int, void*, size_t);
MutexLock realMutexLock = nullptr;
Open realOpen = nullptr;
Open realOpen64 = nullptr;
ReadWrite realRead = nullptr;
ssize_t (*realWrite)(int, const void*, size_t) = nullptr;

void writeReport() {
  const char* path = std::getenv("VORAMI_CALLBACK_REPORT");
  if (!path) return;
  // If exit is called from within the callback, this keeps the report's own file calls out of the
  // counts.
  inCallback = false;
  std::FILE* report = std::fopen(path, "w");
  if (!report) return;
  for (int call = 0; call < kCalls; ++call) std::fprintf(report, "%s %ld\n", kNames[call], counts[call].load());
  std::fprintf(report, "callbacks %ld\n", callbacks.load());
  std::fclose(report);
}

// Other libraries' start-up may call these before this one's: each finds
// the real function on its first call.
template <typename F>
F resolved(F& real, const char* name) {
  if (!real) real = next<F>(name);
  return real;
}

// Without the variable the warm-up lasts 2000 ms; text that is not a number gives 0.
__attribute__((constructor)) void setUp() {
  const char* warmUp = std::getenv("VORAMI_CALLBACK_WARMUP_MS");
  warmUpMs = warmUp ? std::atol(warmUp) : 2000;
  std::atexit(writeReport);
}

}  // namespace

extern "C" {

int SDL_OpenAudio(SDL_AudioSpec* desired, SDL_AudioSpec* obtained) {
  static const OpenAudio real = next<OpenAudio>("SDL_OpenAudio");
  // The program's callback must be saved before the wrapper takes its place and SDL receives the
  // structure.
  programCallback = desired->callback;
  desired->callback = countedCallback;
  return real(desired, obtained);
}

void* malloc(size_t size) {
  note(kMalloc);
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  note(kCalloc);
  return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) {
  note(kRealloc);
  return __libc_realloc(block, size);
}
void free(void* block) {
  note(kFree);
  __libc_free(block);
}
int pthread_mutex_lock(pthread_mutex_t* mutex) {
  note(kMutexLock);
  return resolved(realMutexLock, "pthread_mutex_lock")(mutex);
}
int open(const char* path, int flags, ...) {
  note(kOpen);
  va_list rest;
  va_start(rest, flags);
  // The caller passes a mode only along with O_CREAT; reading the argument in other cases would
  // fetch a value that was never given.
  const mode_t mode = (flags & O_CREAT) ? mode_t(va_arg(rest, int)) : 0;
  va_end(rest);
  return resolved(realOpen, "open")(path, flags, mode);
}
int open64(const char* path, int flags, ...) {
  // Counted under the same kind as open, so the report's "open" line is the sum of both.
  note(kOpen);
  va_list rest;
  va_start(rest, flags);
  const mode_t mode = (flags & O_CREAT) ? mode_t(va_arg(rest, int)) : 0;
  va_end(rest);
  return resolved(realOpen64, "open64")(path, flags, mode);
}
ssize_t read(int fd, void* buffer, size_t count) {
  note(kRead);
  return resolved(realRead, "read")(fd, buffer, count);
}
ssize_t write(int fd, const void* buffer, size_t count) {
  note(kWrite);
  return resolved(realWrite, "write")(fd, buffer, count);
}

}  // extern "C"
