// What is told of a change to a game file before it is made: the recorder that a game directory
// tells (GameDir::record_changes), and the site through which the file layer's writers find
// it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "gamedata/file_faults.h"
#include "gamedata/file_ops.h"

namespace kv {

// Told of every change to a game file before it is made, so that it can be undone later (the
// rollback journal, gamedata/journal.h). When it throws, the change is not made.
class ChangeRecorder {
  public:
    virtual ~ChangeRecorder() = default;
    // Before bytes are appended to `name` (which may create it).
    virtual void before_append(std::string_view name) = 0;
    // Before `bytes` are written at the end of the file `name` (told to before_append), whose
    // length is `from`: once for each write, a block of entries or a part of a long one.
    virtual void before_write(std::string_view name, std::uint64_t from,
                              std::string_view bytes) = 0;
    // Before the final Ctrl-Z of the file `name` (told to before_append) is cut off, at the
    // first append after it.
    virtual void before_end_mark_cut(std::string_view name) = 0;
    // Before a whole-file replacement of `path` (the real file, a link followed) writes
    // anything, its temporary file included.
    virtual void before_replace(const std::filesystem::path& path) = 0;
    // Before the new file, written and flushed and identified by `new_file`, takes the place
    // of `path`.
    virtual void before_rename(const std::filesystem::path& path, const FileId& new_file) = 0;
    // Before the file `path` loses its name (given to another file by GameDir::rename).
    virtual void before_remove(const std::filesystem::path& path) = 0;
    // A count that moves on whenever a name told to before_append may have to be told again
    // (its file's identity recorded anew). Whoever told before_append for a name, the count
    // unchanged since, may append to that name again without telling.
    virtual std::uint64_t append_resets() const = 0;
};

// What a recorder was told of one name's appends: whoever keeps it need not tell that
// recorder again while its append_resets() stays where it was.
struct AppendTold {
    const ChangeRecorder* recorder = nullptr;
    std::uint64_t resets = 0;
};

// What the file layer's writers (gamedata/file_writes.h) take from a game directory
// (GameDir::write_site): its operations on full paths, with its fault plan, and the place
// where it keeps its recorder, read at each change (a directory may be given another, or
// none, while a file is held open for appends).
struct WriteSite {
    FileOps* files;
    ChangeRecorder* const* recorder_slot;

    ChangeRecorder* recorder() const { return *recorder_slot; }
    FaultPlan* faults() const { return files->faults(); }
};

}  // namespace kv
