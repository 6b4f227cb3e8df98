// The sound kit's threads: who owns what, and the order every shared access keeps.
#pragma once

// Who renders modules into their rings.
enum class ModuleRenderer {
  Streamer,  // the streamer thread, ahead of the output
  Pull,      // the mixer itself, in each pull, once the ring has played out
};
