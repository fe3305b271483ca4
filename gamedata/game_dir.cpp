#include "gamedata/game_dir.h"

#include <algorithm>
#include <optional>
#include <random>
#include <system_error>
#include <utility>

#include "gamedata/append_buffers.h"
#include "gamedata/file_system.h"
#include "gamedata/file_writes.h"
#include "gamedata/numbers.h"
#include "gamedata/sys_calls.h"

namespace kv {
namespace fs = std::filesystem;

namespace {

char fold(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

std::string upper_name(std::string_view name) {
    std::string out(name);
    for (char& c : out) c = fold(c);
    return out;
}

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return fold(x) == fold(y); });
}

GameDir::GameDir(fs::path root, FaultPlan* faults) : root_(std::move(root)), files_(faults) {}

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

// Replaces the real file of `resolved` as a whole by `bytes` (and, with `keep_tail`, what the
// old file holds beyond them): written to a temporary file beside it, flushed and renamed over
// it, and the folder flushed.
void replace_file(const Sys& sys, ChangeRecorder* recorder, const fs::path& resolved,
                  std::span<const std::uint8_t> bytes, bool keep_tail,
                  std::random_device* unique = nullptr) {
    WholeReplacement r(sys, recorder, resolved, unique);
    r.write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (keep_tail) r.keep_tail(bytes.size());
    r.put_in_place();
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
    std::random_device random;
    replace_file(Sys(faults()), recorder_, root_ / path, bytes, false, &random);
}

void GameDir::replace_exact_all(std::span<const Replacement> files, std::size_t& placed,
                                bool flush_folders) {
    const Sys sys(faults());
    std::random_device random;
    placed = 0;
    // A failure drops the replacements not put in place, and with them their temporary files.
    std::vector<WholeReplacement> pending;
    pending.reserve(files.size());
    // Every file written and its writing to the disk begun before the first is flushed: the
    // file system takes them together, and the flushes after the first find little left to
    // wait for.
    for (const Replacement& file : files) {
        WholeReplacement& r = pending.emplace_back(sys, recorder_, root_ / file.path, &random);
        r.write(
            std::string_view(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size()));
        r.start_writeback();
    }
    for (; placed < pending.size(); ++placed) pending[placed].put_in_place(false);
    if (!flush_folders) return;
    std::vector<fs::path> folders;
    for (const WholeReplacement& r : pending) folders.push_back(r.path().parent_path());
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    for (const fs::path& folder : folders) sys.sync_directory(folder);
}

void GameDir::replace_by_copy(std::string_view name, const fs::path& source) {
    const fs::path path = resolve(name);
    write_pending(path, true);
    WholeReplacement(Sys(faults()), recorder_, path, source).put_in_place();
}

void GameDir::write_pending(const fs::path& path, bool replacing) const {
    if (appends_) appends_->write_pending(path, replacing);
}

void GameDir::append(std::string_view name, std::span<const std::string_view> pieces) {
    if (appends_) {
        appends_->append(name, pieces);
        return;
    }
    std::string bytes;
    for (std::string_view piece : pieces) bytes.append(piece);
    append(name, bytes);
}

namespace {

// The file `name` open for appending, found by its own spelling with one open where it is there
// under it (as nearly every file a run appends to is), else as resolve() finds it.
AppendFile open_named(GameDir& dir, std::string_view name) {
    const WriteSite site = dir.write_site();
    // A name holding no separator is first opened as it stands, by its path put together, with
    // no look through the folder; only a missing one is looked for in other spellings
    // (resolve) and then made.
    const bool plain = name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
    std::string direct = dir.root().string();
    if (plain) {
        if (!direct.empty() && direct.back() != '/') direct += '/';
        direct.append(name);
        if (std::optional<AppendFile> file = AppendFile::existing(site, name, direct))
            return std::move(*file);
    }
    const fs::path resolved = dir.resolve(name);
    // A file there in another spelling has its own end mark.
    return AppendFile(site, name, resolved, plain && resolved == fs::path(direct));
}

}  // namespace

void GameDir::append(std::string_view name, std::string_view bytes) {
    if (appends_) {
        appends_->append(name, std::span(&bytes, 1));
        return;
    }
    tell_append(write_site(), name);
    AppendFile file = open_named(*this, name);
    file.write(bytes);
    file.close();
}

void GameDir::replace_with_empty(std::string_view name) {
    replace(name, {});
}

void GameDir::remove(std::string_view name) {
    const fs::path path = real_path(name);
    if (!files_.file_id(path)) return;
    if (recorder_) recorder_->before_remove(path);
    files_.remove(path);
}

bool GameDir::rename(std::string_view from, std::string_view to) {
    const fs::path source = resolve(from);
    const std::optional<FileId> id = files_.file_id(source);
    if (!id) return false;
    const fs::path target = resolve(to);
    check_replaceable(Sys(faults()), target);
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

std::string file_key(const fs::path& path) {
    std::error_code ec;
    fs::path key = fs::weakly_canonical(path, ec);
    if (ec) key = path.lexically_normal();
    std::string text = key.string();
    std::transform(text.begin(), text.end(), text.begin(), fold);
    return text;
}

void GameDir::check_writable(std::string_view name, bool replaced) const {
    const fs::path path = real_path(name);
    const Sys sys(faults());
    check_replaceable(sys, path);
    if (!replaced) return;
    // The new file is written first under its temporary name beside the old one: a folder
    // there, which no run removes, refuses it, and so do a name too long for the system and a
    // folder in which no file may be made.
    const fs::path temp = FileOps::temp_path_for(path);
    const std::optional<os::Existing> there = sys.inspect(temp);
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

TextWriter::TextWriter(GameDir& dir, std::string_view name, Mode mode) : faults_(dir.faults()) {
    const fs::path path = dir.resolve(name);
    dir.write_pending(path, true);
    // A file written over in place could not be given back: with a recorder, it is replaced.
    if (mode == Mode::kTruncate && dir.recorder()) mode = Mode::kReplace;
    if (mode == Mode::kAppend) {
        tell_append(dir.write_site(), name);
        append_ = std::make_unique<AppendFile>(dir.write_site(), name, path);
    } else if (mode == Mode::kReplace) {
        replacement_ = std::make_unique<WholeReplacement>(Sys(faults_), dir.recorder(), path);
    } else {
        path_ = path.string();
        fd_ = Sys(faults_).open(path, O_WRONLY | O_CREAT | O_TRUNC, "cannot open");
    }
    buffer_.reserve(kBlock);
}

// A replacement never completed leaves the old file as it was (WholeReplacement).
TextWriter::~TextWriter() {
    if (fd_ >= 0) os::close_file(fd_);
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
    if (buffer_.empty()) return;
    if (append_) {
        if (append_->is_open()) append_->write(buffer_);
    } else if (replacement_) {
        if (replacement_->is_open()) replacement_->write(buffer_);
    } else if (fd_ >= 0) {
        Sys(faults_).write_all(fd_, buffer_.data(), buffer_.size(), path_);
    }
    buffer_.clear();
}

void TextWriter::close() {
    if (append_) {
        if (!append_->is_open()) return;
        flush();
        append_->close();
    } else if (replacement_) {
        if (!replacement_->is_open()) return;
        flush();
        replacement_->put_in_place();
    } else if (fd_ >= 0) {
        flush();
        Sys(faults_).close(std::exchange(fd_, -1), path_);
    }
}

EntryAppender::EntryAppender(GameDir& dir, std::string_view name) : buffers_(dir.appends()) {
    if (buffers_) {
        held_ = &buffers_->begin_entry(name);  // which tells the recorder
        return;
    }
    tell_append(dir.write_site(), name);
    file_ = std::make_unique<AppendFile>(dir.write_site(), name, dir.resolve(name));
    old_size_ = file_->length();
    buffer_.reserve(kBlock);
}

EntryAppender::~EntryAppender() {
    if (held_) buffers_->take_back(*held_);
    if (file_ && file_->is_open()) file_->cut_back(old_size_);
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
    file_->write(buffer_);
    buffer_.clear();
}

void EntryAppender::commit() {
    if (held_) {
        buffers_->end_entry(*std::exchange(held_, nullptr));
        return;
    }
    if (!file_ || !file_->is_open()) return;
    flush();  // on failure the destructor takes the entry back
    file_->close();
}

ByteSource::ByteSource(const GameDir& dir, std::string_view name, Extent extent, std::uint64_t most)
    : faults_(dir.faults()) {
    fs::path path = dir.resolve(name);
    dir.write_pending(path, false);
    path_ = path.string();
    const Sys sys(faults_);
    FdGuard fd{sys.open(path, O_RDONLY, "cannot open")};
    if (extent == Extent::kLengthAtOpen) left_ = static_cast<long long>(sys.size_of(fd.fd, path_));
    fd_ = fd.release();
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
