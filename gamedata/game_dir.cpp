#include "gamedata/game_dir.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>
#include <thread>
#include <utility>

#include "gamedata/append_buffers.h"
#include "gamedata/file_system.h"
#include "gamedata/numbers.h"
#include "gamedata/sys_calls.h"

namespace kv {
namespace fs = std::filesystem;

namespace {

char fold(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return fold(x) == fold(y); });
}

// What a whole-file replacement may put in the place of `path`: nothing stops a rename over a
// read-only file or a directory, so both are refused here as writing in place would refuse
// them. Gives the old file's mode when there is one.
std::optional<unsigned> check_replaceable(const fs::path& path) {
    std::optional<os::Existing> old = os::inspect(path);
    if (!old) {
        // Not there, or a name the system refuses (too long for it): that error at once.
        if (const int e = os::last_error(); !os::is_missing(e))
            fail(e, "cannot write", path.string());
        return std::nullopt;
    }
    if (old->directory) fail(os::is_a_directory_error(), "cannot replace", path.string());
    if (!old->writable) fail(old->error, "cannot write", path.string());
    return old->mode;
}

// The file that a replacement of `path` writes: `path` itself, or the file that it links to, so
// that a game file kept elsewhere through a symbolic link gets the new bytes, as writing in
// place would give them, and the link stays a link.
fs::path replacement_target(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
    fs::path target = fs::weakly_canonical(path, ec);
    return ec ? path : target;
}

}  // namespace

GameDir::GameDir(fs::path root, FaultPlan* faults)
    : root_(std::move(root)), root_text_(root_.string()), files_(faults) {}

namespace {

// The entry `name` of the folder `parent`: the one spelt so if there is one, else one whose
// name differs only in case, else the name as given (a new file or folder).
fs::path entry_in(const fs::path& parent, const std::string& name) {
    fs::path exact = parent / name;
    std::error_code ec;
    if (name == "." || name == ".." || fs::exists(fs::symlink_status(exact, ec))) return exact;
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        if (same_name(it->path().filename().string(), name)) return it->path();
    }
    return exact;
}

}  // namespace

fs::path GameDir::resolve(std::string_view name) const {
    // The system calls would end the name at a NUL byte and take another file.
    if (name.find('\0') != std::string_view::npos) {
        throw RunError(err::kBadFileName, "bad file name (a NUL byte in it)");
    }
    std::string text(name);
    std::replace(text.begin(), text.end(), '\\', '/');
    fs::path given(text);
    fs::path parent = root_;
    if (given.is_absolute()) {
        parent = given.parent_path();
    } else {
        for (const fs::path& part : given.parent_path()) parent = entry_in(parent, part.string());
    }
    return entry_in(parent, given.filename().string());
}

bool GameDir::exists(std::string_view name) const {
    std::error_code ec;
    return fs::exists(resolve(name), ec);
}

std::optional<std::uint64_t> GameDir::size(std::string_view name) const {
    const fs::path path = resolve(name);
    write_pending(path, false);
    const std::optional<FileId> id = files_.file_id(path);
    if (!id) return std::nullopt;
    return id->size;
}

std::optional<std::vector<std::uint8_t>> GameDir::read_bytes(std::string_view name) const {
    return read_head(name, static_cast<std::size_t>(-1));
}

std::optional<std::vector<std::uint8_t>> GameDir::read_head(std::string_view name,
                                                            std::size_t limit) const {
    const fs::path path = resolve(name);
    write_pending(path, false);
    return files_.read_all(path, limit);
}

std::optional<std::vector<std::uint8_t>> GameDir::read_tail(std::string_view name,
                                                            std::size_t limit) const {
    const fs::path path = resolve(name);
    write_pending(path, false);
    return files_.read_tail(path, limit);
}

namespace {

// Replaces the real file of `resolved` with `bytes`, followed when `keep_tail` by what the old
// file holds beyond bytes.size(): written to a temporary file beside it, flushed and renamed
// over it, the recorder told first. A `unique_temp` is a temporary name of this run's own, for
// a file that runs at once may write.
void replace_file(const Sys& sys, ChangeRecorder* recorder, const fs::path& resolved,
                  std::span<const std::uint8_t> bytes, bool keep_tail, bool unique_temp = false) {
    fs::path path = replacement_target(resolved);
    fs::path temp = FileOps::temp_path_for(path);
    if (unique_temp) {
        // The system's random source, and the time for a system whose source repeats itself.
        std::random_device random;
        const auto now =
            static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        char suffix[40];
        std::snprintf(suffix, sizeof suffix, ".%08x%016llx.new", random(),
                      static_cast<unsigned long long>(now ^ random()));
        temp = path.parent_path() / ("." + path.filename().string() + suffix);
    }
    const std::optional<unsigned> old_mode = check_replaceable(path);
    if (recorder) recorder->before_replace(path);

    FdGuard fd{sys.create_new(temp, "cannot create")};
    try {
        if (old_mode) os::copy_mode(fd.fd, *old_mode);
        sys.write_all(fd.fd, reinterpret_cast<const char*>(bytes.data()), bytes.size(),
                      temp.string());
        if (keep_tail && old_mode) copy_past(sys, path, bytes.size(), fd.fd, temp.string());
        sys.fsync(fd.fd, temp.string());
        if (recorder) recorder->before_rename(path, sys.id_of(fd.fd, temp.string()));
        sys.close(fd.release(), temp.string());
        // Runs at once renaming their own temporary files over one name: where the system
        // refuses a rename onto a file that another is replacing at that moment, it is tried
        // again for a while.
        for (int tries = 1; !sys.try_rename(temp, path); ++tries) {
            const int e = os::last_error();
            if (!unique_temp || !os::is_in_use(e) || tries == 200)
                fail(e, "cannot replace", path.string());
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    } catch (...) {
        os::remove_file(temp);
        throw;
    }
}

}  // namespace

void GameDir::replace_keeping_tail(std::string_view name, std::span<const std::uint8_t> bytes) {
    const fs::path path = resolve(name);
    write_pending(path, true);
    replace_file(Sys(faults()), recorder_, path, bytes, true);
}

void GameDir::replace(std::string_view name, std::span<const std::uint8_t> bytes) {
    const fs::path path = resolve(name);
    write_pending(path, true);
    replace_file(Sys(faults()), recorder_, path, bytes, false);
}

void GameDir::replace_exact(const fs::path& path, std::span<const std::uint8_t> bytes) {
    replace_file(Sys(faults()), recorder_, root_ / path, bytes, false, true);
}

void GameDir::write_pending(const fs::path& path, bool replacing) const {
    if (appends_) appends_->write_pending(path, replacing);
}

void GameDir::append(std::string_view name, std::span<const std::string_view> pieces) {
    if (appends_) {
        appends_->append(name, pieces);  // which tells the recorder
        return;
    }
    std::string bytes;
    for (std::string_view piece : pieces) bytes.append(piece);
    append(name, bytes);
}

void GameDir::append(std::string_view name, std::string_view bytes) {
    if (appends_) {
        appends_->append(name, std::span(&bytes, 1));  // which tells the recorder
        return;
    }
    if (recorder_) recorder_->before_append(name);
    Sys sys(faults());
    // A night appends hundreds of thousands of entries, nearly all to files that exist under
    // their own names: those are opened at once, by a path put together on the stack. Only a
    // missing name is looked for in other spellings (resolve) and then created.
    const std::string& root = root_text_;
    char direct[512];
    const std::size_t sep = !root.empty() && root.back() != '/' ? 1 : 0;  // as root_ / name
    const bool plain = name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos &&
                       root.size() + sep + name.size() < sizeof direct;
    int opened = -1;
    std::string resolved;
    const char* path = direct;
    if (plain) {
        std::memcpy(direct, root.data(), root.size());
        if (sep) direct[root.size()] = '/';
        std::memcpy(direct + root.size() + sep, name.data(), name.size());
        direct[root.size() + sep + name.size()] = '\0';
        drop_end_mark(name, direct);
        opened = sys.try_open(direct, O_WRONLY | O_APPEND, "cannot open");
    }
    if (opened < 0) {
        resolved = resolve(name).string();
        path = resolved.c_str();
        if (!plain) drop_end_mark(name, resolved);
        opened = sys.open(path, O_WRONLY | O_CREAT | O_APPEND, "cannot open");
    }
    FdGuard fd{opened};
    if (recorder_)
        recorder_->before_write(name, static_cast<std::uint64_t>(os::file_size(fd.fd)), bytes);
    write_entry(sys, fd.fd, bytes, path);
    sys.close(fd.release(), path);
}

void GameDir::drop_end_mark(std::string_view name, const fs::path& path) {
    const std::optional<std::uint64_t> mark = files_.end_mark_at(path);
    if (!mark) return;
    if (recorder_) recorder_->before_end_mark_cut(name);
    files_.cut(path, *mark);
}

void GameDir::truncate(std::string_view name) {
    replace(name, {});
}

bool GameDir::rename(std::string_view from, std::string_view to) {
    const fs::path source = resolve(from);
    const std::optional<FileId> id = files_.file_id(source);
    if (!id) return false;
    const fs::path target = resolve(to);
    check_replaceable(target);
    // Entries held for either file go out first, and their descriptors close, so that none is
    // left writing to a file that the rename takes away.
    write_pending(source, true);
    write_pending(target, true);
    if (recorder_) {
        recorder_->before_replace(target);
        recorder_->before_remove(source);
        recorder_->before_rename(target, *id);
    }
    Sys(faults()).rename(source, target);
    return true;
}

fs::path GameDir::real_path(std::string_view name) const {
    return replacement_target(resolve(name));
}

void GameDir::check_writable(std::string_view name, bool replaced) const {
    const fs::path path = real_path(name);
    check_replaceable(path);
    if (!replaced) return;
    // The new file is written first under its temporary name beside the old one: a folder
    // there, which no run removes, refuses it, and so do a name too long for the system and a
    // folder in which no file may be made.
    const fs::path temp = FileOps::temp_path_for(path);
    const std::optional<os::Existing> there = os::inspect(temp);
    if (there && there->directory) fail(os::is_a_directory_error(), "cannot write", temp.string());
    if (const int e = os::last_error(); !there && !os::is_missing(e)) {
        fail(e, "cannot write", temp.string());
    }
    int error = 0;
    if (!os::may_make_in(temp.parent_path(), error)) fail(error, "cannot write", temp.string());
}

// ---------------------------------------------------------------------------------------------

namespace {
constexpr std::size_t kBlock = 64 * 1024;
}

TextWriter::TextWriter(GameDir& dir, std::string_view name, Mode mode)
    : faults_(dir.faults()), recorder_(dir.recorder()) {
    fs::path path = dir.resolve(name);
    dir.write_pending(path, true);
    // A file written over in place could not be given back: with a recorder, it is replaced.
    if (mode == Mode::kTruncate && recorder_) mode = Mode::kReplace;
    if (mode == Mode::kAppend && recorder_) {
        recorder_->before_append(name);
        name_ = name;
    }
    if (mode == Mode::kAppend) dir.drop_end_mark(name, path);
    if (mode == Mode::kReplace) {
        path = replacement_target(path);
        const std::optional<unsigned> old_mode = check_replaceable(path);
        if (recorder_) recorder_->before_replace(path);
        final_path_ = path.string();
        path_ = FileOps::temp_path_for(path).string();
        fd_ = Sys(faults_).create_new(path_, "cannot create");
        if (old_mode) os::copy_mode(fd_, *old_mode);
    } else {
        path_ = path.string();
        int flags = O_WRONLY | O_CREAT | (mode == Mode::kAppend ? O_APPEND : O_TRUNC);
        fd_ = Sys(faults_).open(path, flags, "cannot open");
    }
    buffer_.reserve(kBlock);
}

TextWriter::~TextWriter() {
    if (fd_ < 0) return;
    os::close_file(fd_);
    // A replacement never completed leaves the old file as it was.
    if (!final_path_.empty()) os::remove_file(path_);
}

void TextWriter::write(std::string_view text) {
    buffer_.append(text);
    if (buffer_.size() >= kBlock) flush();
}

void TextWriter::line(std::string_view text) {
    buffer_.append(text);
    buffer_.append("\r\n");
    if (buffer_.size() >= kBlock) flush();
}

void TextWriter::flush() {
    if (fd_ < 0 || buffer_.empty()) return;
    if (!name_.empty()) {
        recorder_->before_write(name_, static_cast<std::uint64_t>(os::file_size(fd_)), buffer_);
    }
    Sys(faults_).write_all(fd_, buffer_.data(), buffer_.size(), path_);
    buffer_.clear();
}

void TextWriter::close() {
    if (fd_ < 0) return;
    if (final_path_.empty()) {
        flush();
        Sys(faults_).close(std::exchange(fd_, -1), path_);
        return;
    }
    Sys sys(faults_);
    try {
        flush();
        sys.fsync(fd_, path_);
        if (recorder_) recorder_->before_rename(final_path_, sys.id_of(fd_, path_));
        sys.close(std::exchange(fd_, -1), path_);
        sys.rename(path_, final_path_);
    } catch (...) {
        if (fd_ >= 0) os::close_file(std::exchange(fd_, -1));
        os::remove_file(path_);
        throw;
    }
}

EntryAppender::EntryAppender(GameDir& dir, std::string_view name)
    : faults_(dir.faults()), buffers_(dir.appends()) {
    if (buffers_) {
        held_ = &buffers_->begin_entry(name);  // which tells the recorder
        return;
    }
    recorder_ = dir.recorder();
    if (recorder_) {
        recorder_->before_append(name);
        name_ = name;
    }
    fs::path path = dir.resolve(name);
    path_ = path.string();
    dir.drop_end_mark(name, path);
    fd_ = Sys(faults_).open(path, O_WRONLY | O_CREAT | O_APPEND, "cannot open");
    old_size_ = os::file_size(fd_);
    buffer_.reserve(kBlock);
}

EntryAppender::~EntryAppender() {
    if (held_) buffers_->take_back(*held_);
    if (fd_ >= 0) {
        take_back();
        os::close_file(fd_);
    }
}

void EntryAppender::take_back() {
    if (old_size_ >= 0) os::truncate_file(fd_, old_size_);
}

void EntryAppender::line(std::string_view text) {
    write(text);
    write("\r\n");
}

void EntryAppender::write(std::string_view text) {
    if (held_) {
        buffers_->add(*held_, text);
        return;
    }
    buffer_.append(text);
    if (buffer_.size() >= kBlock) flush();
}

void EntryAppender::flush() {
    if (buffer_.empty()) return;
    if (recorder_) {
        recorder_->before_write(name_, static_cast<std::uint64_t>(os::file_size(fd_)), buffer_);
    }
    Sys(faults_).write_all(fd_, buffer_.data(), buffer_.size(), path_);
    buffer_.clear();
}

void EntryAppender::commit() {
    if (held_) {
        buffers_->end_entry(*std::exchange(held_, nullptr));
        return;
    }
    if (fd_ < 0) return;
    flush();  // on failure the destructor takes the entry back
    Sys(faults_).close(std::exchange(fd_, -1), path_);
}

ByteSource::ByteSource(const GameDir& dir, std::string_view name, Extent extent, std::uint64_t most)
    : faults_(dir.faults()) {
    fs::path path = dir.resolve(name);
    dir.write_pending(path, false);
    path_ = path.string();
    fd_ = Sys(faults_).open(path, O_RDONLY, "cannot open");
    if (extent == Extent::kLengthAtOpen) left_ = os::file_size(fd_);
    if (most != kNoBound && (left_ < 0 || static_cast<std::uint64_t>(left_) > most))
        left_ = static_cast<long long>(most);
}

ByteSource::~ByteSource() {
    if (fd_ >= 0) os::close_file(fd_);
}

std::size_t ByteSource::read(char* into, std::size_t size) {
    if (fd_ < 0 || left_ == 0 || size == 0) return 0;
    if (left_ > 0 && static_cast<unsigned long long>(left_) < size) {
        size = static_cast<std::size_t>(left_);
    }
    const std::size_t n = Sys(faults_).read(fd_, into, size, path_);
    if (left_ > 0) left_ -= static_cast<long long>(n);
    return n;
}

}  // namespace kv
