// A game directory's appends held in AppendBuffers while it lives, attached to the directory
// as a run's GameChange attaches them.
#pragma once

#include <string_view>

#include "gamedata/append_buffers.h"
#include "gamedata/game_dir.h"

namespace kv::test {

class HeldAppends {
  public:
    explicit HeldAppends(GameDir& dir)
        : dir_(dir),
          buffers_(dir.write_site(), [&dir](std::string_view n) { return dir.resolve(n); }) {
        dir_.buffer_appends(&buffers_);
    }
    ~HeldAppends() { dir_.buffer_appends(nullptr); }
    HeldAppends(const HeldAppends&) = delete;
    HeldAppends& operator=(const HeldAppends&) = delete;

    void close() { buffers_.close(); }

  private:
    GameDir& dir_;
    AppendBuffers buffers_;
};

}  // namespace kv::test
