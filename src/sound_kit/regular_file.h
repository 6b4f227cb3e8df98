// Opening a music file that is a plain file, and nothing else.
#pragma once
#include <cstdio>

// The file for reading, or null when it cannot be opened or is no regular
// file: a FIFO, a device such as /dev/zero or a directory would block the
// open or give bytes without end, so they fail at once as unreadable. Read
// the file through what this returns only: the name may lead elsewhere by
// now.
std::FILE* vorami_kitOpenRegularFile(const char* name);
