/*
 * Writes game files in two ways: bytes added at the end of an open file, or a temporary file
 * filled and then renamed over the old one. Both take an optional recorder, which hears of a
 * coming change before the file is touched, so a run that stops between the two steps leaves a
 * note too many and not a change without one. In both classes the descriptor is also the state: -1
 * means closed, failed or moved from, and the destructors act only while it is 0 or more.
 */
#include "gamedata/file_writes.h"

#include <chrono>
#include <cstdio>
#include <system_error>
#include <thread>
#include <utility>

#include "gamedata/file_system.h"

namespace kv {
namespace fs = std::filesystem;

std::optional<unsigned> check_replaceable(const Sys& sys, const fs::path& path) {
    std::optional<os::Existing> old = sys.inspect(path);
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

fs::path replacement_target(const fs::path& path) {
    std::error_code ec;
    // symlink_status looks at the link itself, where status would follow it and never report one.
    // An ordinary file or a name not there comes back unchanged, as does a link that cannot be
    // resolved.
    if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
    fs::path target = fs::weakly_canonical(path, ec);
    return ec ? path : target;
}

// ---------------------------------------------------------------------------------------------

namespace {

// With O_APPEND the system places each write at the file's current end, so after a cut the next
// write starts at the new end without a seek.
constexpr int kAppendFlags = O_WRONLY | O_CREAT | O_APPEND;

// A final Ctrl-Z of the file at `path` cut off, the recorder told first.
void drop_end_mark(const WriteSite& site, std::string_view name, const fs::path& path) {
    FileOps& files = *site.files;
    const std::optional<std::uint64_t> mark = files.end_mark_at(path);
    if (!mark) return;
    if (ChangeRecorder* recorder = site.recorder()) recorder->before_end_mark_cut(name);
    files.cut(path, *mark);
}

}  // namespace

void tell_append(const WriteSite& site, std::string_view name, AppendTold* told) {
    ChangeRecorder* const recorder = site.recorder();
    if (recorder == nullptr) return;
    if (told == nullptr) {
        recorder->before_append(name);
        return;
    }
    // Both fields must match: a recorder that has reset its appends since then has to hear the
    // name again. With resets 2 in `told` and 3 in the recorder, it is told again and `told` then
    // holds 3. The count is read after before_append, so that call's own effect on it is included.
    if (told->recorder == recorder && told->resets == recorder->append_resets()) return;
    recorder->before_append(name);
    *told = {recorder, recorder->append_resets()};
}

AppendFile::AppendFile(const WriteSite& site, std::string_view name, const fs::path& path,
                       bool end_mark_checked)
    : site_(site), name_(name), path_(path.string()) {
    if (!end_mark_checked) drop_end_mark(site, name, path);
    fd_ = Sys(site.faults()).open(path, kAppendFlags, "cannot open");
}

AppendFile::AppendFile(const WriteSite& site, std::string_view name, std::string path, int fd)
    : site_(site), name_(name), path_(std::move(path)), fd_(fd) {}

std::optional<AppendFile> AppendFile::existing(const WriteSite& site, std::string_view name,
                                               std::string path) {
    drop_end_mark(site, name, path);
    // Without O_CREAT a missing file stays missing and gives a negative descriptor, hence the
    // empty result. The path is moved into the object only after this call has used it.
    const int fd = Sys(site.faults()).try_open(path.c_str(), O_WRONLY | O_APPEND, "cannot open");
    if (fd < 0) return std::nullopt;
    return AppendFile(site, name, std::move(path), fd);
}

// The source gives up its descriptor, or both destructors would close the same number, which by
// the second time might belong to another file.
AppendFile::AppendFile(AppendFile&& other) noexcept
    : site_(other.site_),
      name_(std::move(other.name_)),
      path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)) {}

AppendFile::~AppendFile() {
    if (fd_ >= 0) os::close_file(fd_);
}

void AppendFile::write(std::string_view bytes) {
    const Sys sys(site_.faults());
    // The length before the write is the place where the bytes will land: for 30 bytes added to a
    // file of 120, the recorder gets 120. It is asked for only when there is a recorder to tell.
    if (ChangeRecorder* recorder = site_.recorder())
        recorder->before_write(name_, sys.size_of(fd_, path_), bytes);
    write_entry(sys, fd_, bytes, path_);
}

std::uint64_t AppendFile::length() const {
    return Sys(site_.faults()).size_of(fd_, path_);
}

void AppendFile::cut_back(std::uint64_t length) {
    os::truncate_file(fd_, static_cast<long long>(length));
}

void AppendFile::start_writeback() {
    os::start_writeback(fd_);
}

void AppendFile::close() {
    // The member is -1 before the close is tried, so if that throws, the destructor does not close
    // the number a second time.
    Sys(site_.faults()).close(std::exchange(fd_, -1), path_);
}

// ---------------------------------------------------------------------------------------------

namespace {

// A temporary name of this run's own beside `path`, from the system's random source and the
// time (for a system whose source repeats itself).
fs::path unique_temp_for(const fs::path& path, std::random_device& random) {
    // The suffix is a dot, 8 and 16 hex digits and ".new": 29 characters and the final NUL, within
    // the 40. "page.htm" becomes ".page.htm." with 24 digits and ".new", in the same folder
    // because a rename cannot cross file systems.
    const auto now =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, ".%08x%016llx.new", random(),
                  static_cast<unsigned long long>(now ^ random()));
    return path.parent_path() / ("." + path.filename().string() + suffix);
}

}  // namespace

WholeReplacement::WholeReplacement(const Sys& sys, ChangeRecorder* recorder, const fs::path& path,
                                   std::random_device* unique)
    : sys_(sys), recorder_(recorder), path_(replacement_target(path)), unique_(unique != nullptr) {
    // Built from path_, the link's target, and not from `path`, so the temporary file lies beside
    // the file that is really replaced.
    temp_ = unique ? unique_temp_for(path_, *unique) : FileOps::temp_path_for(path_);
    make_temp(std::nullopt);
}

WholeReplacement::WholeReplacement(const Sys& sys, ChangeRecorder* recorder, const fs::path& path,
                                   const fs::path& source)
    : sys_(sys),
      recorder_(recorder),
      path_(replacement_target(path)),
      temp_(FileOps::temp_path_for(path_)) {
    make_temp(source);
}

// Shared by both constructors. The check comes before the recorder is told, so a refused
// replacement is not recorded.
void WholeReplacement::make_temp(const std::optional<fs::path>& source) {
    temp_text_ = temp_.string();
    const std::optional<unsigned> old_mode = check_replaceable(sys_, path_);
    had_old_ = old_mode.has_value();
    if (recorder_) recorder_->before_replace(path_);
    if (!source) {
        fd_ = sys_.create_new(temp_, "cannot create");
        if (old_mode) os::copy_mode(fd_, *old_mode);
        return;
    }
    // A constructor that throws never runs its destructor, so the copy has to be removed here.
    try {
        sys_.copy(*source, temp_);
        fd_ = sys_.open(temp_, O_WRONLY, "cannot open");
    } catch (...) {
        os::remove_file(temp_);
        throw;
    }
}

WholeReplacement::WholeReplacement(WholeReplacement&& other) noexcept
    : sys_(other.sys_),
      recorder_(other.recorder_),
      path_(std::move(other.path_)),
      temp_(std::move(other.temp_)),
      temp_text_(std::move(other.temp_text_)),
      unique_(other.unique_),
      had_old_(other.had_old_),
      fd_(std::exchange(other.fd_, -1)) {}

// After put_in_place the descriptor is -1 and nothing is removed: the temporary name is no longer
// this object's.
WholeReplacement::~WholeReplacement() {
    if (fd_ >= 0) abandon();
}

// Also works when the descriptor is closed already, as after a failed rename; then only the file
// is removed. Closing comes first for systems that refuse to remove an open file.
void WholeReplacement::abandon() {
    if (fd_ >= 0) os::close_file(std::exchange(fd_, -1));
    os::remove_file(temp_);
}

void WholeReplacement::write(std::string_view bytes) {
    try {
        sys_.write_all(fd_, bytes.data(), bytes.size(), temp_text_);
    } catch (...) {
        abandon();
        throw;
    }
}

void WholeReplacement::keep_tail(std::uint64_t skip) {
    if (!had_old_) return;
    try {
        // The old file is still whole at path_ until the rename, so it can be read here. With 1000
        // old bytes and a skip of 128, 872 come across.
        copy_past(sys_, path_, skip, fd_, temp_text_);
    } catch (...) {
        abandon();
        throw;
    }
}

void WholeReplacement::start_writeback() {
    os::start_writeback(fd_);
}

void WholeReplacement::put_in_place(bool flush_folder) {
    try {
        // The data must reach the disk before the rename, or a crash could leave the file's name
        // on contents that were never written.
        sys_.fsync(fd_, temp_text_);
        // The identity is taken from the open descriptor, so this must come before the close; the
        // rename does not change it.
        if (recorder_) recorder_->before_rename(path_, sys_.id_of(fd_, temp_text_));
        sys_.close(std::exchange(fd_, -1), temp_text_);
        // Runs at once renaming their own temporary files over one name: where the system
        // refuses a rename onto a file that another is replacing at that moment, it is tried
        // again for a while.
        for (int tries = 1; !sys_.try_rename(temp_, path_, flush_folder); ++tries) {
            const int e = os::last_error();
            // Only a replacement with its own temporary name waits; one with the fixed name fails
            // at the first refusal. The 200th refusal is final, after 199 pauses of 10 ms, about
            // two seconds.
            if (!unique_ || !os::is_in_use(e) || tries == 200)
                fail(e, "cannot replace", path_.string());
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    } catch (...) {
        abandon();
        throw;
    }
}

}  // namespace kv
