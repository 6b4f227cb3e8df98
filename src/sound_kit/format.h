// The sound formats every layer of the kit shares: the mix rate and block sizes.
#pragma once

// The mix rate, and the most frames a sound is asked for at once.
enum { KIT_MIX_RATE = 44100, KIT_MIX_MAX_FRAMES = 4096 };
