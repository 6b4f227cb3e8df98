// Where the build put vorami-gnustep, as an absolute path.
#pragma once

extern const char kGnustepBinary[];
