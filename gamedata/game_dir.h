// The game directory and every file operation of both programs.
//
// Files are named by their upper-case names inside one directory. Names are matched without
// regard to case, as on the DOS file system the game comes from: an existing `kvuser.dat` is
// KVUSER.DAT. A new file is created in the upper-case spelling it is asked for.
//
// All system calls on game files are made in game_dir.cpp, so that this is the one place that
// decides how a failure is reported: as a RunError with the game's error number.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

class AppendBuffers;
struct BufferedFile;

// Is told of every file operation on a game file that succeeded, as it happened: for tests
// that follow the states a file passes through, and for recording the operations of a night.
class FileOpObserver {
  public:
    virtual ~FileOpObserver() = default;
    virtual void opened(int fd, const std::filesystem::path& path, int flags) = 0;
    virtual void read(int fd, std::size_t asked, std::size_t got) = 0;
    virtual void wrote(int fd, std::string_view bytes) = 0;
    virtual void synced(int fd) = 0;
    virtual void closed(int fd) = 0;
    virtual void renamed(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // The journal's operations (gamedata/journal.h): a second name given to a file, a name
    // removed, a file cut to a length. Most observers need not follow them.
    virtual void linked(const std::filesystem::path& /*from*/,
                        const std::filesystem::path& /*to*/) {}
    virtual void removed(const std::filesystem::path& /*path*/) {}
    virtual void cut(const std::filesystem::path& /*path*/, std::uint64_t /*length*/) {}
};

// Makes one chosen file operation fail, for testing what a failing disk leaves behind. Every
// open, read, write, flush, close, rename, link, unlink and truncation of a game file counts as
// one operation; the one numbered `fail_at` (counting from 1) fails with `errnum`. A failing
// write first writes half of its bytes, as a disk that fills up does. The one numbered
// `crash_at` is not made: the process is killed (SIGKILL) just before it, as a power cut would
// stop it, with no clean-up at all. An `observer` sees the operations that succeed.
struct FaultPlan {
    long fail_at = 0;   // 0: nothing fails
    int errnum = 5;     // EIO
    long crash_at = 0;  // 0: no crash
    long operations = 0;
    FileOpObserver* observer = nullptr;
};

// What tells one version of a file from another: a file replaced has another inode number, a
// file written in place another length or modification time.
struct FileId {
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t mtime_ns = 0;
    bool operator==(const FileId&) const = default;
};

// Told of every change to a game file before it is made, so that it can be undone later (the
// rollback journal, gamedata/journal.h). When it throws, the change is not made.
class ChangeRecorder {
  public:
    virtual ~ChangeRecorder() = default;
    // Before bytes are appended to `name` (which may create it).
    virtual void before_append(std::string_view name) = 0;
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

    // The whole file, or nothing when it does not exist.
    std::optional<std::vector<std::uint8_t>> read_bytes(std::string_view name) const;

    // The file's first `limit` bytes (all of a shorter file), or nothing when it does not exist:
    // the records of a record file, however long the file is.
    std::optional<std::vector<std::uint8_t>> read_head(std::string_view name,
                                                       std::size_t limit) const;

    // Replaces the file as a whole with `bytes` followed by whatever the old file held beyond
    // bytes.size() (copied across in blocks, never held in memory): a temporary file in the same
    // directory is written, flushed and renamed over the old one, and the directory is flushed, so
    // a crash, a power cut or a full disk leaves the complete old file or the complete new one. The
    // existing spelling and permissions of the file are kept; a symbolic link stays a link, its
    // file replaced.
    void replace_keeping_tail(std::string_view name, std::span<const std::uint8_t> bytes) const;

    // Replaces the file as a whole with exactly `bytes`, in the same safe way.
    void replace(std::string_view name, std::span<const std::uint8_t> bytes) const;

    // Appends `bytes` as one entry (creating the file when missing). With append buffers
    // attached (gamedata/append_buffers.h) the entry is held and written in a block with
    // others; without, it is written at once with one open, write and close. When a write
    // fails, the file is cut back to its length before it: entries are whole or absent.
    void append(std::string_view name, std::string_view bytes) const;
    // The same for an entry given in pieces, one after the other: where the append buffers
    // hold it, it is not put together first.
    void append(std::string_view name, std::span<const std::string_view> pieces) const;

    // Creates the file, or replaces it by an empty one (as replace does, so the old file stays
    // whole until the empty one takes its place).
    void truncate(std::string_view name) const;

    // Gives the file `from` the name `to` in one step, replacing a file of that name, and
    // flushes the directory; false, with nothing changed, when there is no file `from`. The
    // recorder is told first: of `to` as replaced by the file `from`, and of `from` as removed.
    bool rename(std::string_view from, std::string_view to) const;

    // Whether the file could be written without writing it: the RunError that a replacement or
    // an append would meet at once (a directory in its place, a file the program may not
    // write); nothing when the file is not there.
    void check_writable(std::string_view name) const;

    // The fault plan the directory was given, if any.
    FaultPlan* faults() const { return faults_; }

    // From now on every append goes through `buffers`; nullptr: appends are written at once.
    void buffer_appends(AppendBuffers* buffers) const { appends_ = buffers; }
    AppendBuffers* appends() const { return appends_; }
    // Before `path` (as resolve() gives it) is read or replaced: what the append buffers hold
    // for it is written out, and its descriptor closed when `replacing`.
    void write_pending(const std::filesystem::path& path, bool replacing) const;

    // From now on every change to a game file is told to `recorder` first; nullptr stops it.
    void record_changes(ChangeRecorder* recorder) const { recorder_ = recorder; }
    ChangeRecorder* recorder() const { return recorder_; }

    // Plain operations on full paths, for the journal. Each flushes what it did (the file's
    // data, or the directory for a name made or removed) before it returns.

    // The real file that a change to `name` changes: resolved, a symbolic link followed.
    std::filesystem::path real_path(std::string_view name) const;
    // The file's identity (a link followed), or nothing when there is no file.
    std::optional<FileId> file_id(const std::filesystem::path& path) const;
    // Appends `bytes` and flushes the file; a failed write is cut back as with append().
    void append_flushed(const std::filesystem::path& path, std::string_view bytes) const;
    // Gives the file `path` the second name `copy` (a hard link, or a flushed copy where the
    // file system refuses links); an old file named `copy` is dropped first.
    void keep(const std::filesystem::path& path, const std::filesystem::path& copy) const;
    // Puts `copy` in the place of `path` (by rename, or by copying where `path` is on another
    // file system) and removes `copy`.
    void put_back(const std::filesystem::path& copy, const std::filesystem::path& path) const;
    // Cuts the file to `length` bytes.
    void cut(const std::filesystem::path& path, std::uint64_t length) const;
    // Flushes the file's data to disk; a file that is not there is no error.
    void flush_file(const std::filesystem::path& path) const;
    // Flushes the directory's entries to disk.
    void flush_directory(const std::filesystem::path& dir) const;
    // Removes the name; a name that is not there is no error. The directory is flushed
    // unless `flush` is false.
    void remove(const std::filesystem::path& path, bool flush = true) const;
    // The temporary file that a replacement of `path` writes before it takes the path's place.
    static std::filesystem::path temp_path_for(const std::filesystem::path& path);

  private:
    std::filesystem::path root_;
    std::string root_text_;  // root_ as text, which an append's path is put together from
    FaultPlan* faults_;
    mutable ChangeRecorder* recorder_ = nullptr;
    mutable AppendBuffers* appends_ = nullptr;
};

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
    TextWriter(const GameDir& dir, std::string_view name, Mode mode = Mode::kTruncate);
    ~TextWriter();
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    void line(std::string_view text);   // text and CR LF
    void write(std::string_view text);  // text alone
    void close();

  private:
    void flush();
    FaultPlan* faults_;
    ChangeRecorder* recorder_;
    int fd_ = -1;
    std::string path_;
    std::string final_path_;  // kReplace: the file that the one written replaces on close
    std::string buffer_;
};

// One entry appended in pieces, for an entry too long to build in memory: the text goes out
// in blocks as it comes (to the directory's append buffers when it has them, else through an
// open of its own, closed in commit()). Until commit() has succeeded a failure (or an
// appender dropped without commit) takes the entry back, so it is whole or absent, as with
// GameDir::append.
class EntryAppender {
  public:
    EntryAppender(const GameDir& dir, std::string_view name);
    ~EntryAppender();
    EntryAppender(const EntryAppender&) = delete;
    EntryAppender& operator=(const EntryAppender&) = delete;

    void line(std::string_view text);   // text and CR LF
    void write(std::string_view text);  // text alone
    void commit();

  private:
    void flush();
    void take_back();
    FaultPlan* faults_;
    AppendBuffers* buffers_ = nullptr;
    BufferedFile* held_ = nullptr;  // the entry's file in buffers_
    int fd_ = -1;
    long long old_size_ = -1;  // -1 when not known: nothing can be taken back
    std::string path_;
    std::string buffer_;
};

// A file read as a stream of bytes, into the reader's own buffer.
class ByteSource {
  public:
    // How much of the file is read: all of it, or only the bytes it held when it was opened
    // (what is appended to it meanwhile, even by the reader's own program, is not read).
    enum class Extent { kToEnd, kLengthAtOpen };

    // Error 53 when the file does not exist.
    ByteSource(const GameDir& dir, std::string_view name, Extent extent = Extent::kToEnd);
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
