// Notes the number of the file operation that first opens a file of a given name: with the
// fault plan's counting, the operations around one file's write can be failed or killed.
#pragma once

#include <filesystem>
#include <string>

#include "gamedata/game_dir.h"

namespace kv::test {

class FirstOpen final : public FileOpObserver {
  public:
    FirstOpen(const FaultPlan& plan, std::string name) : plan_(plan), name_(std::move(name)) {}
    void opened(int, const std::filesystem::path& path, int) override {
        if (at == 0 && path.filename() == name_) at = plan_.operations;
    }
    void read(int, std::size_t, std::size_t) override {}
    void wrote(int, std::string_view) override {}
    void synced(int) override {}
    void closed(int) override {}
    void renamed(const std::filesystem::path& from, const std::filesystem::path&) override {
        if (at == 0 && from.filename() == name_) at = plan_.operations;
    }
    long at = 0;  // 0: never opened

  private:
    const FaultPlan& plan_;
    std::string name_;
};

}  // namespace kv::test
