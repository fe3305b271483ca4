// The two ways a game file is written, which every writer of the file layer is built on:
//
//  - AppendFile: the one way bytes are appended to a file. GameDir::append, TextWriter's
//    kAppend, EntryAppender and AppendBuffers hold one; none of them tells the recorder of a
//    write, takes off an end mark or writes by itself.
//  - WholeReplacement: the one way a file is replaced as a whole (as LevelDB's
//    SetCurrentFile): a temporary file beside it written, flushed and renamed over it, and the
//    folder flushed. GameDir::replace, replace_keeping_tail, replace_exact and
//    replace_exact_all, replace_by_copy and TextWriter's kReplace are built on it.
//
// So a new journal line kind, or a new rule for the end mark or for temporary files, is
// written once, here. Nothing outside the file layer includes this.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>

#include "gamedata/change_recorder.h"
#include "gamedata/file_ops.h"
#include "gamedata/sys_calls.h"

namespace kv {

// What a whole-file replacement may put in the place of `path`: nothing stops a rename over a
// read-only file or a directory, so both are refused here as writing in place would refuse
// them. Gives the old file's mode when there is one.
std::optional<unsigned> check_replaceable(const Sys& sys, const std::filesystem::path& path);

// The file that a replacement of `path` writes: `path` itself, or the file that it links to, so
// that a game file kept elsewhere through a symbolic link gets the new bytes, as writing in
// place would give them, and the link stays a link.
std::filesystem::path replacement_target(const std::filesystem::path& path);

// Before `name` is appended to (and perhaps made): the site's recorder told
// (before_append), unless `told` shows that it was told already; `told` then shows it.
// Without `told`, it is told in any case.
void tell_append(const WriteSite& site, std::string_view name, AppendTold* told = nullptr);

// A game file open for appending, its recorder told of the name first (tell_append). Opening it
// takes off the file's final Ctrl-Z (DOS's end-of-file mark, which every reader honouring it
// stops at: the new entries follow the text), the recorder told first so that an undo puts the
// mark back, and opens the file for appends, made when missing. Each write tells the recorder
// where its bytes go and what they are (before_write), then writes them with one counted write;
// one that fails is cut back, so the file ends as before it.
class AppendFile {
  public:
    // The file at `path`, as GameDir::resolve gives it for `name`. `end_mark_checked`: its
    // end mark was looked for already (a file tried with existing() and not there).
    AppendFile(const WriteSite& site, std::string_view name, const std::filesystem::path& path,
               bool end_mark_checked = false);
    // The file at `path` where it is there (opened without making it), else nothing.
    static std::optional<AppendFile> existing(const WriteSite& site, std::string_view name,
                                              std::string path);
    AppendFile(AppendFile&& other) noexcept;
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;
    AppendFile& operator=(AppendFile&&) = delete;
    // Closes a file still open (after a failure), reporting nothing.
    ~AppendFile();

    void write(std::string_view bytes);
    // The file's length now.
    std::uint64_t length() const;
    // Cuts the file back to `length` bytes, taking back an entry begun: the clean-up of a
    // failure, which reports nothing.
    void cut_back(std::uint64_t length);
    // Begins writing the file's data to the disk (os::start_writeback), for a later flush.
    void start_writeback();
    void close();

    bool is_open() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }

  private:
    AppendFile(const WriteSite& site, std::string_view name, std::string path, int fd);
    WriteSite site_;
    std::string name_;  // the name the recorder is told of each write
    std::string path_;
    int fd_ = -1;
};

// A whole-file replacement of one file: begun, its new bytes written (at once, or in blocks as
// they come), then put in place. Beginning checks that the file may be replaced
// (check_replaceable), tells the recorder (before_replace) and makes the temporary file beside
// it (Sys::create_new, so that nothing planted at its name is written through) with the old
// file's permissions. Putting it in place flushes it, tells the recorder what the new file is
// (before_rename), closes it and renames it over the file, then flushes the folder unless the
// caller flushes it once for many. A replacement not put in place (a failure, or one dropped)
// removes its temporary file: the old file stays whole.
class WholeReplacement {
  public:
    // The replacement of the file at `path` (as GameDir::resolve gives it; a symbolic link's
    // file is replaced, the link kept). `unique`: the system's random source, for a temporary
    // name of this run's own (for a file that runs at once may replace, such as a web page);
    // without, the file's one temporary name (FileOps::temp_path_for).
    WholeReplacement(const Sys& sys, ChangeRecorder* recorder, const std::filesystem::path& path,
                     std::random_device* unique = nullptr);
    // The same with the temporary file the system's copy of `source` (Sys::copy), whose
    // permissions it keeps: nothing more is written to it.
    WholeReplacement(const Sys& sys, ChangeRecorder* recorder, const std::filesystem::path& path,
                     const std::filesystem::path& source);
    WholeReplacement(WholeReplacement&& other) noexcept;
    WholeReplacement(const WholeReplacement&) = delete;
    WholeReplacement& operator=(const WholeReplacement&) = delete;
    WholeReplacement& operator=(WholeReplacement&&) = delete;
    ~WholeReplacement();

    void write(std::string_view bytes);
    // What the old file holds beyond its first `skip` bytes, copied across in blocks (never
    // held in memory); nothing when there was no old file.
    void keep_tail(std::uint64_t skip);
    // Begins writing the temporary file to the disk (os::start_writeback), for its flush.
    void start_writeback();
    // On a failure the temporary file is removed at once.
    void put_in_place(bool flush_folder = true);

    // Begun and neither put in place nor failed there.
    bool is_open() const { return fd_ >= 0; }
    // The file replaced (a link followed).
    const std::filesystem::path& path() const { return path_; }

  private:
    void make_temp(const std::optional<std::filesystem::path>& source);
    void abandon();
    Sys sys_;
    ChangeRecorder* recorder_;
    std::filesystem::path path_;
    std::filesystem::path temp_;
    std::string temp_text_;  // temp_ as error messages name it
    bool unique_ = false;
    bool had_old_ = false;
    int fd_ = -1;
};

}  // namespace kv
