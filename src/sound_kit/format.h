// The sound formats every layer of the kit shares: the mix rate and block sizes.
#pragma once

// The mix rate, the most frames a sound is asked for at once, and the
// frames the output asks the mixer for in each callback.
enum { KIT_MIX_RATE = 44100, KIT_MIX_MAX_FRAMES = 4096, KIT_OUTPUT_BLOCK_FRAMES = 1024 };
