// The line that names a load that failed, after the failure's own lines.
#pragma once

// Writes `vorami: CALL("PATH") failed` on standard error, the path as the
// script gave it, quoted as Lua would quote it so the line stays one line.
// A null path (no text given) shows as `CALL()`.
void vorami_reportFailedLoad(const char* call, const char* path);
