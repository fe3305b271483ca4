// The game directory and every file operation of both programs.
//
// Files are named by their upper-case names inside one directory. Names are matched without
// regard to case, as on the DOS file system the game comes from: an existing `kvuser.dat` is
// KVUSER.DAT. A new file is created in the upper-case spelling it is asked for.
//
// Operations on full paths, below the names, are FileOps (file_ops.h), which the directory holds
// and the journal uses; every failure is a RunError with the game's error number. Every append
// and every whole-file replacement, whichever of the writers below makes it, goes through one
// of the file layer's two ways of writing a file (gamedata/file_writes.h). A GameDir that
// writes is not const: reading needs only a const one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gamedata/change_recorder.h"
#include "gamedata/file_ops.h"

namespace kv {

class AppendBuffers;
class AppendFile;
struct BufferedFile;
class WholeReplacement;

// A name as the game compares names, without regard to case (as on DOS): its letters a to z in
// upper case, every other byte as it is.
std::string upper_name(std::string_view name);
// Whether two names are one name so compared.
bool same_name(std::string_view a, std::string_view b);

class GameDir {
  public:
    explicit GameDir(std::filesystem::path root, FaultPlan* faults = nullptr);

    const std::filesystem::path& root() const { return root_; }

    // The path of `name`: an existing entry of the directory whose name differs only in case,
    // or else the name as given. A name holding '/' or '\\' (a DOS separator, taken as '/') is
    // a path: an absolute one as it stands, a relative one from the directory, where ".." may
    // lead out of it (the score bulletin may live in the board's text folder). Every part of a
    // relative path is matched so (a folder `text` is TEXT); of an absolute one, the last part.
    std::filesystem::path resolve(std::string_view name) const;

    bool exists(std::string_view name) const;

    // The file's length with every entry held for it written out first (a link followed), or
    // nothing when it does not exist.
    std::optional<std::uint64_t> size(std::string_view name) const;

    // The whole file, or nothing when it does not exist.
    std::optional<std::vector<std::uint8_t>> read_bytes(std::string_view name) const;

    // The file's first `limit` bytes (all of a shorter file), or nothing when it does not exist:
    // the records of a record file, however long the file is.
    std::optional<std::vector<std::uint8_t>> read_head(std::string_view name,
                                                       std::size_t limit) const;

    // The file's last `limit` bytes (all of a shorter file), or nothing when it does not exist:
    // the newest lines of a file that only grows, however long it is.
    std::optional<std::vector<std::uint8_t>> read_tail(std::string_view name,
                                                       std::size_t limit) const;

    // Replaces the file as a whole with `bytes` followed by whatever the old file held beyond
    // bytes.size() (copied across in blocks, never held in memory): a temporary file in the same
    // directory is written, flushed and renamed over the old one, and the directory is flushed, so
    // a crash, a power cut or a full disk leaves the complete old file or the complete new one. The
    // existing spelling and permissions of the file are kept; a symbolic link stays a link, its
    // file replaced.
    void replace_keeping_tail(std::string_view name, std::span<const std::uint8_t> bytes);

    // Replaces the file as a whole with exactly `bytes`, in the same safe way.
    void replace(std::string_view name, std::span<const std::uint8_t> bytes);

    // The same for the file at exactly `path` (from the directory where relative; no entry of
    // another case taken for it), through a temporary name of its own, so that runs at once
    // replacing one file never share one: for a file outside the game, such as a web page.
    void replace_exact(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

    // A file for replace_exact_all: its path (from the directory where relative) and bytes.
    struct Replacement {
        std::filesystem::path path;
        std::span<const std::uint8_t> bytes;
    };
    // Replaces each file as replace_exact does, together, so that the disk takes them in a few
    // commits rather than two for each file: every temporary file is written and its writing
    // to the disk begun, then each is flushed and renamed over its file, and each folder is
    // flushed once at the end. Every temporary file is open at once: give a few dozen at a
    // time. `placed` counts the files put in their places, the first ones given: on a
    // failure, none when it comes before the first flush, else those before the file that
    // failed (their folders not flushed); no other file has changed.
    //
    // Without `flush_folders` the folders are left to the system to write (on most within
    // seconds): a power cut just after may take a rename back, leaving the old file or none
    // under the name and the new one whole under its temporary name, but never a new file
    // cut short. Only for files whose loss a later run makes good.
    void replace_exact_all(std::span<const Replacement> files, std::size_t& placed,
                           bool flush_folders = true);

    // Appends `bytes` as one entry (creating the file when missing). With append buffers
    // attached (gamedata/append_buffers.h) the entry is held and written in a block with
    // others; without, it is written at once with one open, write and close. When a write
    // fails, the file is cut back to its length before it: entries are whole or absent.
    void append(std::string_view name, std::string_view bytes);
    // The same for an entry given in pieces, one after the other: where the append buffers
    // hold it, it is not put together first.
    void append(std::string_view name, std::span<const std::string_view> pieces);

    // Creates the file, or replaces it by an empty one (as replace does, so the old file stays
    // whole until the empty one takes its place).
    void replace_with_empty(std::string_view name);

    // Replaces the file `name` as a whole by a copy of `source` that the system makes (a
    // snapshot's file put back), in the same safe way, the copy keeping `source`'s permissions.
    void replace_by_copy(std::string_view name, const std::filesystem::path& source);

    // Removes the file `name` (a link's file, the link left as it is), the recorder told
    // first, and flushes its folder; a name that is not there is no error.
    void remove(std::string_view name);

    // Gives the file `from` the name `to` in one step, replacing a file of that name, and
    // flushes the directory; false, with nothing changed, when there is no file `from`. The
    // recorder is told first: of `to` as replaced by the file `from`, and of `from` as removed.
    bool rename(std::string_view from, std::string_view to);

    // Whether the file could be written without writing it: the RunError that a replacement or
    // an append would meet at once (a directory in its place, a file the program may not
    // write, a name too long for the system); nothing when the file is not there. `replaced`:
    // the file is replaced as a whole (or made), so its temporary name is checked too, and
    // whether a file may be made in its folder.
    void check_writable(std::string_view name, bool replaced) const;

    // The fault plan the directory was given, if any.
    FaultPlan* faults() const { return files_.faults(); }

    // From now on every append goes through `buffers`; nullptr: appends are written at once.
    void buffer_appends(AppendBuffers* buffers) { appends_ = buffers; }
    AppendBuffers* appends() const { return appends_; }
    // Before `path` (as resolve() gives it) is read or replaced: what the append buffers hold
    // for it is written out, and its descriptor closed when `replacing`.
    void write_pending(const std::filesystem::path& path, bool replacing) const;

    // From now on every change to a game file is told to `recorder` first; nullptr stops it.
    void record_changes(ChangeRecorder* recorder) { recorder_ = recorder; }
    ChangeRecorder* recorder() const { return recorder_; }

    // The real file that a change to `name` changes: resolved, a symbolic link followed.
    std::filesystem::path real_path(std::string_view name) const;

    // The operations on full paths, with the directory's fault plan: they write, so only a
    // GameDir that is not const gives them.
    FileOps& files() { return files_; }
    // What the file layer's writers take from the directory (gamedata/file_writes.h): its
    // operations and the place of its recorder.
    WriteSite write_site() { return {&files_, &recorder_}; }

  private:
    std::filesystem::path root_;
    FileOps files_;
    ChangeRecorder* recorder_ = nullptr;
    AppendBuffers* appends_ = nullptr;
};

// What tells one file from another for the game: its path with links followed, without regard
// to case.
std::string file_key(const std::filesystem::path& path);

// A text file written from the start (or appended to), buffered, lines ended by CR LF.
// Errors are reported when they happen; close() reports a failed final write.
//
// kReplace writes the new file beside the old one and puts it in the old one's place only in
// close(), as GameDir::replace does: a failure at any point (or a writer never closed) leaves
// the complete old file. The text is written out in blocks as it comes, so a file of any
// length takes no more memory than one block.
class TextWriter {
  public:
    enum class Mode { kTruncate, kAppend, kReplace };
    TextWriter(GameDir& dir, std::string_view name, Mode mode = Mode::kTruncate);
    ~TextWriter();
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    void line(std::string_view text);   // text and CR LF
    void write(std::string_view text);  // text alone
    void close();

  private:
    void flush();
    FaultPlan* faults_;
    std::unique_ptr<AppendFile> append_;             // kAppend
    std::unique_ptr<WholeReplacement> replacement_;  // kReplace
    int fd_ = -1;                                    // kTruncate: the file written in place
    std::string path_;
    std::string buffer_;
};

// One entry appended in pieces, for an entry too long to build in memory: the text goes out
// in blocks as it comes (to the directory's append buffers when it has them, else through an
// open of its own, closed in commit()). Until commit() has succeeded a failure (or an
// appender dropped without commit) takes the entry back, so it is whole or absent, as with
// GameDir::append.
class EntryAppender {
  public:
    EntryAppender(GameDir& dir, std::string_view name);
    ~EntryAppender();
    EntryAppender(const EntryAppender&) = delete;
    EntryAppender& operator=(const EntryAppender&) = delete;

    void line(std::string_view text);   // text and CR LF
    void write(std::string_view text);  // text alone
    void commit();

  private:
    void flush();
    AppendBuffers* buffers_ = nullptr;
    BufferedFile* held_ = nullptr;      // the entry's file in buffers_
    std::unique_ptr<AppendFile> file_;  // else the entry's file, open for it
    std::uint64_t old_size_ = 0;        // its length before the entry
    std::string buffer_;
};

// A file read as a stream of bytes, into the reader's own buffer.
class ByteSource {
  public:
    // How much of the file is read: all of it, or only the bytes it held when it was opened
    // (what is appended to it meanwhile, even by the reader's own program, is not read).
    enum class Extent { kToEnd, kLengthAtOpen };

    // Error 53 when the file does not exist. No more than `most` bytes are read (a file whose
    // format has a bound is never read past it).
    ByteSource(const GameDir& dir, std::string_view name, Extent extent = Extent::kToEnd,
               std::uint64_t most = kNoBound);
    static constexpr std::uint64_t kNoBound = static_cast<std::uint64_t>(-1);
    ~ByteSource();
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;

    // Reads the next bytes, at most `size` of them, into `into` with one read: the number
    // read, 0 at the end of the file.
    std::size_t read(char* into, std::size_t size);

    // The file's path as error messages name it.
    const std::string& path() const { return path_; }

  private:
    FaultPlan* faults_;
    int fd_ = -1;
    std::string path_;
    long long left_ = -1;  // kLengthAtOpen: the bytes still to read; -1: to the end
};

}  // namespace kv
