// Reading one line from a pipe whose writer may split it over several writes.
#pragma once
#include <unistd.h>

#include <cerrno>
#include <string>

// The text before the first newline, or "" when the pipe ends before one.
inline std::string readLineFromPipe(int pipe) {
  std::string text;
  char buffer[16];
  while (text.find('\n') == std::string::npos) {
    const ssize_t got = read(pipe, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, size_t(got));
  }
  const size_t end = text.find('\n');
  return end == std::string::npos ? "" : text.substr(0, end);
}
