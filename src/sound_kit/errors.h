// The codes of the kit's failures, as FSOUND_GetError reports them.
#pragma once

enum {
  KIT_OK = 0,
  KIT_ALREADY_OPEN = 1,
  KIT_NOT_OPEN = 2,
  KIT_NO_OUTPUT = 3,  // no output device could be opened
  KIT_FILE_UNREADABLE = 9,
  KIT_UNKNOWN_FORMAT = 10,
  KIT_OUT_OF_MEMORY = 12,
  KIT_INVALID_ARGUMENT = 14,
};
