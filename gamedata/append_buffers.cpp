#include "gamedata/append_buffers.h"

#include <algorithm>
#include <cstring>

#include "gamedata/file_writes.h"

namespace kv {

namespace {
constexpr std::size_t kNoEntry = static_cast<std::size_t>(-1);
}

// What is held for a file, at most a block, in storage of its own that entries are copied into
// (appending each piece to a string, with its checks, was a large part of a busy night's own
// time).
class Pending {
  public:
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const char* data() const { return bytes_.get(); }
    // `text` fits: size() + text.size() <= AppendBuffers::kBlock.
    void append(std::string_view text) {
        if (text.empty()) return;
        std::memcpy(bytes_.get() + size_, text.data(), text.size());
        size_ += text.size();
    }
    void erase_front(std::size_t n) {
        std::memmove(bytes_.get(), bytes_.get() + n, size_ - n);
        size_ -= n;
    }
    void resize(std::size_t n) { size_ = n; }  // n <= size()

  private:
    std::unique_ptr<char[]> bytes_ = std::make_unique_for_overwrite<char[]>(AppendBuffers::kBlock);
    std::size_t size_ = 0;
};

struct BufferedFile {
    BufferedFile(const WriteSite& site, std::string_view name, const std::filesystem::path& path)
        : file(site, name, path) {}
    AppendFile file;
    Pending pending;               // whole entries, then what has been added of an entry begun
    std::size_t entry = kNoEntry;  // where the entry begun starts in `pending`
    long long before_entry = -1;   // the file's length before it, once part of it is written
    std::uint64_t used = 0;
    std::vector<std::string> names;
};

AppendBuffers::AppendBuffers(const WriteSite& site, Resolve resolve)
    : site_(site), resolve_(std::move(resolve)) {}

AppendBuffers::~AppendBuffers() {
    drop();
}

BufferedFile& AppendBuffers::file(std::string_view name) {
    if (auto known = by_name_.find(name); known != by_name_.end()) {
        // One look-up for both: a busy night appends hundreds of thousands of entries.
        Named& named = known->second;
        tell_append(site_, name, &named.told);
        named.file->used = ++uses_;
        return *named.file;
    }
    AppendTold told;
    tell_append(site_, name, &told);
    const std::filesystem::path resolved = resolve_(name);
    BufferedFile* f = find_path(resolved.string());
    if (f == nullptr) {
        if (files_.size() >= kHeldFiles) {
            // Room for one more: the file used least recently (never one with an entry begun).
            auto oldest = files_.end();
            for (auto it = files_.begin(); it != files_.end(); ++it) {
                if ((*it)->entry != kNoEntry) continue;
                if (oldest == files_.end() || (*it)->used < (*oldest)->used) oldest = it;
            }
            if (oldest != files_.end()) close_file(**oldest);
        }
        f = files_.emplace_back(std::make_unique<BufferedFile>(site_, name, resolved)).get();
    }
    f->names.emplace_back(name);
    by_name_.emplace(std::string(name), Named{f, told});
    f->used = ++uses_;
    return *f;
}

BufferedFile* AppendBuffers::find_path(const std::string& path) const {
    for (const auto& f : files_) {
        if (f->file.path() == path) return f.get();
    }
    return nullptr;
}

void AppendBuffers::write_block(BufferedFile& f, std::size_t size) {
    if (size == 0) return;
    f.file.write(std::string_view(f.pending.data(), size));
    f.pending.erase_front(size);
}

void AppendBuffers::append(std::string_view name, std::span<const std::string_view> pieces) {
    BufferedFile& f = file(name);
    std::size_t size = 0;
    for (std::string_view piece : pieces) size += piece.size();
    if (f.pending.size() + size > kBlock) write_block(f, f.pending.size());
    if (size < kBlock) {
        for (std::string_view piece : pieces) f.pending.append(piece);
        return;
    }
    // A long entry: a write of its own.
    if (pieces.size() == 1) {
        f.file.write(pieces[0]);
        return;
    }
    std::string bytes;
    bytes.reserve(size);
    for (std::string_view piece : pieces) bytes.append(piece);
    f.file.write(bytes);
}

BufferedFile& AppendBuffers::begin_entry(std::string_view name) {
    BufferedFile& f = file(name);
    f.entry = f.pending.size();
    f.before_entry = -1;
    return f;
}

void AppendBuffers::add(BufferedFile& f, std::string_view text) {
    if (f.pending.size() + text.size() >= kBlock && f.entry > 0) {
        write_block(f, f.entry);  // the whole entries before this one
        f.entry = 0;
    }
    if (f.pending.size() + text.size() < kBlock) {
        f.pending.append(text);
        return;
    }
    // The entry alone fills a block: it goes out in parts, as it comes.
    if (f.before_entry < 0) f.before_entry = static_cast<long long>(f.file.length());
    if (f.pending.empty()) {
        f.file.write(text);
        return;
    }
    // One write of what is held and the text, as one part of the entry.
    std::string part(f.pending.data(), f.pending.size());
    part.append(text);
    f.file.write(part);
    f.pending.resize(0);
}

void AppendBuffers::end_entry(BufferedFile& f) {
    f.entry = kNoEntry;
    f.before_entry = -1;
}

void AppendBuffers::take_back(BufferedFile& f) {
    if (f.entry == kNoEntry) return;
    if (f.before_entry >= 0) f.file.cut_back(static_cast<std::uint64_t>(f.before_entry));
    f.pending.resize(f.entry);
    end_entry(f);
}

void AppendBuffers::write_pending(const std::filesystem::path& path, bool close) {
    BufferedFile* f = find_path(path.string());
    if (f == nullptr) return;
    write_block(*f, f->pending.size());
    if (close && f->entry == kNoEntry) close_file(*f);
}

void AppendBuffers::close_file(BufferedFile& f) {
    write_block(f, f.pending.size());
    // The commit flushes every file appended to: with the writing of all of them begun first,
    // the file system takes them to the disk together, and the flushes after the first find
    // little left to wait for (one after another, each waited for its own write and commit).
    f.file.start_writeback();
    AppendFile file = std::move(f.file);
    for (const std::string& name : f.names) by_name_.erase(name);
    std::erase_if(files_, [&](const auto& held) { return held.get() == &f; });
    file.close();
}

void AppendBuffers::close() {
    while (!files_.empty()) close_file(*files_.front());
}

void AppendBuffers::drop() {
    files_.clear();  // each file closed
    by_name_.clear();
}

}  // namespace kv
