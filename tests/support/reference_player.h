// A module played by libopenmpt directly, one frame at a time, for the position of any frame.
#pragma once
#include <libopenmpt/libopenmpt.h>

#include <cstdint>
#include <vector>

// Where a module stands at a frame: the player's position once that frame
// is rendered, as libopenmpt moves to a row when it renders the row's first
// frame. Goes on from the restart position at the song's end, as the engine
// does, and counts the end as reached from the first frame after it. A
// module that gives nothing twice running stays where it stopped.
class ReferencePlayer {
 public:
  struct Position {
    int order = 0;
    int pattern = 0;
    int row = 0;
    bool finished = false;
  };

  explicit ReferencePlayer(const std::vector<uint8_t>& bytes) {
    const openmpt_module_initial_ctl settings[] = {{"play.at_end", "continue"}, {nullptr, nullptr}};
    player_ = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), openmpt_log_func_silent, nullptr,
                                                 openmpt_error_func_ignore, nullptr, nullptr, nullptr, settings);
  }
  ~ReferencePlayer() { openmpt_module_destroy(player_); }
  ReferencePlayer(const ReferencePlayer&) = delete;
  ReferencePlayer& operator=(const ReferencePlayer&) = delete;

  bool loaded() const { return player_ != nullptr; }

  // The position at frame `frame`, counted from the start; frames asked for
  // in rising order.
  Position at(int64_t frame) {
    float out[2];
    for (int emptyReads = 0; rendered_ <= frame && emptyReads < 2;) {
      if (openmpt_module_read_interleaved_float_stereo(player_, 44100, 1, out) == 0) {
        finished_ = true;
        ++emptyReads;
        continue;
      }
      emptyReads = 0;
      ++rendered_;
    }
    return {openmpt_module_get_current_order(player_), openmpt_module_get_current_pattern(player_),
            openmpt_module_get_current_row(player_), finished_};
  }

 private:
  openmpt_module* player_ = nullptr;
  int64_t rendered_ = 0;
  bool finished_ = false;
};
