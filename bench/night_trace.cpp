// night_trace DIR TRACE: runs one night on the game in DIR, as KVMAINT does but without a
// terminal, and writes every file operation it makes on the game's files to TRACE (see
// trace_format.h), its snapshot's folder and copies included, for night_floor to replay.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "bench/trace_format.h"
#include "console/screen.h"
#include "gamedata/clock.h"
#include "gamedata/game_dir.h"
#include "gamedata/random.h"
#include "maintenance/driver.h"

namespace {

namespace fs = std::filesystem;
using namespace kv::bench;

class TraceWriter final : public kv::FileOpObserver {
  public:
    TraceWriter(std::FILE* out, fs::path root) : out_(out), root_(std::move(root)) {}

    void opened(int fd, const fs::path& path, int flags) override {
        kind(kTraceOpen);
        i32(fd);
        i32(flags);
        text(path.lexically_relative(root_).string());
    }
    void read(int fd, std::size_t asked, std::size_t) override {
        kind(kTraceRead);
        i32(fd);
        u64(asked);
    }
    void wrote(int fd, std::string_view bytes) override {
        kind(kTraceWrite);
        i32(fd);
        text(bytes);
    }
    void synced(int fd) override {
        kind(kTraceSync);
        i32(fd);
    }
    void closed(int fd) override {
        kind(kTraceClose);
        i32(fd);
    }
    void renamed(const fs::path& from, const fs::path& to) override {
        kind(kTraceRename);
        text(from.lexically_relative(root_).string());
        text(to.lexically_relative(root_).string());
    }

    void linked(const fs::path& from, const fs::path& to) override {
        kind(kTraceLink);
        text(from.lexically_relative(root_).string());
        text(to.lexically_relative(root_).string());
    }
    void removed(const fs::path& path) override {
        kind(kTraceUnlink);
        text(path.lexically_relative(root_).string());
    }
    void cut(const fs::path& path, std::uint64_t length) override {
        kind(kTraceTruncate);
        u64(length);
        text(path.lexically_relative(root_).string());
    }

    void copied(const fs::path& from, const fs::path& to) override {
        kind(kTraceCopy);
        text(from.lexically_relative(root_).string());
        text(to.lexically_relative(root_).string());
    }
    void made_directory(const fs::path& path, bool must_be_new) override {
        kind(kTraceMakeFolder);
        i32(must_be_new ? 1 : 0);
        text(path.lexically_relative(root_).string());
    }
    void removed_directory(const fs::path& path) override {
        kind(kTraceRemoveFolder);
        text(path.lexically_relative(root_).string());
    }
    void renamed_directory(const fs::path& from, const fs::path& to) override {
        kind(kTraceRenameFolder);
        text(from.lexically_relative(root_).string());
        text(to.lexically_relative(root_).string());
    }

  private:
    void kind(char k) { std::fputc(k, out_); }
    void i32(std::int32_t v) { std::fwrite(&v, sizeof v, 1, out_); }
    void u64(std::uint64_t v) { std::fwrite(&v, sizeof v, 1, out_); }
    void text(std::string_view s) {
        u64(s.size());
        if (!s.empty())
            std::fwrite(s.data(), 1, s.size(), out_);  // an empty view may hold no pointer
    }
    std::FILE* out_;
    fs::path root_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: night_trace DIR TRACE\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr) {
        std::perror(argv[2]);
        return 1;
    }
    TraceWriter trace(out, argv[1]);
    kv::FaultPlan plan{.observer = &trace};
    kv::GameDir dir(argv[1], &plan);
    kv::Screen screen;
    kv::GameRandom random;
    kv::SystemClock clock;
    std::string warning;
    int status = kv::run_maintenance(dir, screen, random, clock, warning);
    if (std::fclose(out) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    if (status != 0) std::fprintf(stderr, "night_trace: %s\n", warning.c_str());
    return status;
}
