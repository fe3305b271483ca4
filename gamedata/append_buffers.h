// The night's appends, held in memory and written in blocks.
//
// While an AppendBuffers is attached to a game directory (GameDir::buffer_appends, by whoever
// owns it: GameChange for a run), every entry appended through it
// (GameDir::append, EntryAppender) goes to a buffer of the file's own, in the order the entries
// come. A file is opened at its first entry and kept open; its buffer is written out with one
// write when the next entry would not fit in a block, so every write but that of an entry
// longer than a block ends at an entry boundary: a program appending to the same file from
// outside never finds one of our entries split. At most kHeldFiles files are held open (the
// one used least recently is written out and closed to make room), so descriptors and memory
// are bounded whatever the number of entries.
//
// What is held for a file is written out before anything reads or replaces it (ByteSource,
// read_head, a replacement, a TextWriter: GameDir::write_pending), so every reader sees the
// entries appended before it exactly as if each had been written at once. close() writes out
// everything and closes every file: the run does it before its journal's commit, which flushes
// the files. A run that fails drops what is held (the destructor) before its journal puts the
// files back; without a journal, the entries still held are lost with the failed run.
//
// Nothing is lost to a crash that a journal would not undo anyway: until the commit the run's
// appends count for nothing, so an entry no longer needs an open, write and close of its own to
// be whole on disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "gamedata/change_recorder.h"

namespace kv {

struct BufferedFile;

class AppendBuffers {
  public:
    // A block: what one write of whole entries holds at most.
    static constexpr std::size_t kBlock = 32 * 1024;
    // Files held open at once: every slot's message twins, the news and the queue fit.
    static constexpr std::size_t kHeldFiles = 64;

    // A name's path in the directory (GameDir::resolve).
    using Resolve = std::function<std::filesystem::path(std::string_view name)>;

    // Files written through `site`, each found by `resolve` at its first entry. Attach the
    // buffers to their directory after making them, and detach them before they go.
    AppendBuffers(const WriteSite& site, Resolve resolve);
    // Drops whatever is still held and closes every file.
    ~AppendBuffers();
    AppendBuffers(const AppendBuffers&) = delete;
    AppendBuffers& operator=(const AppendBuffers&) = delete;

    // One whole entry for `name` (which may be created), given in pieces. Like begin_entry, it
    // tells the site's recorder first, as GameDir::append would: at the name's first entry,
    // and again only when the recorder's append_resets() has moved on since.
    void append(std::string_view name, std::span<const std::string_view> pieces);

    // One entry added in pieces (EntryAppender): begun, added to, then ended, or taken back,
    // which removes whatever of it was added, from the buffer and from the file.
    BufferedFile& begin_entry(std::string_view name);
    void add(BufferedFile& file, std::string_view text);
    void end_entry(BufferedFile& file);
    void take_back(BufferedFile& file);

    // Writes out what is held for the file at `path` (as GameDir::resolve gives it), and
    // closes it when `close` is set (the file is about to be replaced).
    void write_pending(const std::filesystem::path& path, bool close);

    // Writes out everything held and closes every file.
    void close();

  private:
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };

    // A name's file and what its recorder was told of it.
    struct Named {
        BufferedFile* file = nullptr;
        AppendTold told;
    };

    BufferedFile& file(std::string_view name);
    BufferedFile* find_path(const std::string& path) const;
    void write_block(BufferedFile& file, std::size_t size);
    void close_file(BufferedFile& file);
    void drop();

    WriteSite site_;
    Resolve resolve_;
    std::vector<std::unique_ptr<BufferedFile>> files_;  // first used first
    std::unordered_map<std::string, Named, NameHash, std::equal_to<>> by_name_;
    std::uint64_t uses_ = 0;
};

}  // namespace kv
