// night_floor DIR TRACE: performs in DIR exactly the file operations recorded in TRACE (see
// trace_format.h), the same opens, reads, writes with the same bytes, flushes, closes and
// renames, and nothing else. That is the least any night with those results can cost; the
// benchmark reports the night's time as a multiple of it.
//
// The trace is loaded first; the time printed is that of the operations alone:
//   floor: wall 1.234 cpu 0.987 operations 123456
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/trace_format.h"

namespace {

using namespace kv::bench;

double cpu_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto sec = [](const timeval& tv) {
        return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
    };
    return sec(usage.ru_utime) + sec(usage.ru_stime);
}

class Trace {
  public:
    explicit Trace(const char* name) {
        std::ifstream in(name, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool done() const { return pos_ >= bytes_.size(); }
    char kind() { return bytes_[pos_++]; }
    template <typename T>
    T number() {
        T v;
        std::memcpy(&v, bytes_.data() + pos_, sizeof v);
        pos_ += sizeof v;
        return v;
    }
    std::string_view text() {
        auto size = static_cast<std::size_t>(number<std::uint64_t>());
        std::string_view s(bytes_.data() + pos_, size);
        pos_ += size;
        return s;
    }

  private:
    std::vector<char> bytes_;
    std::size_t pos_ = 0;
};

[[noreturn]] void fail(const char* what, const std::string& path) {
    std::fprintf(stderr, "night_floor: %s %s: %s\n", what, path.c_str(), std::strerror(errno));
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: night_floor DIR TRACE\n");
        return 2;
    }
    const std::string root = std::string(argv[1]) + "/";
    Trace trace(argv[2]);
    std::unordered_map<std::int32_t, int> fds;  // the night's descriptor -> ours
    std::vector<char> buffer(1 << 20);
    long operations = 0;

    const auto wall_start = std::chrono::steady_clock::now();
    const double cpu_start = cpu_seconds();
    while (!trace.done()) {
        ++operations;
        switch (trace.kind()) {
            case kTraceOpen: {
                auto fd = trace.number<std::int32_t>();
                auto flags = trace.number<std::int32_t>();
                std::string path = root + std::string(trace.text());
                int ours = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
                if (ours < 0) fail("cannot open", path);
                fds[fd] = ours;
                break;
            }
            case kTraceRead: {
                int fd = fds.at(trace.number<std::int32_t>());
                auto size = static_cast<std::size_t>(trace.number<std::uint64_t>());
                if (size > buffer.size()) buffer.resize(size);
                if (::read(fd, buffer.data(), size) < 0) fail("cannot read", "");
                break;
            }
            case kTraceWrite: {
                int fd = fds.at(trace.number<std::int32_t>());
                std::string_view bytes = trace.text();
                while (!bytes.empty()) {
                    ssize_t n = ::write(fd, bytes.data(), bytes.size());
                    if (n < 0) fail("cannot write", "");
                    bytes.remove_prefix(static_cast<std::size_t>(n));
                }
                break;
            }
            case kTraceSync:
                if (::fsync(fds.at(trace.number<std::int32_t>())) != 0) fail("cannot flush", "");
                break;
            case kTraceClose: {
                auto fd = trace.number<std::int32_t>();
                if (::close(fds.at(fd)) != 0) fail("cannot close", "");
                fds.erase(fd);
                break;
            }
            case kTraceRename: {
                std::string from = root + std::string(trace.text());
                std::string to = root + std::string(trace.text());
                if (::rename(from.c_str(), to.c_str()) != 0) fail("cannot rename", to);
                break;
            }
            case kTraceLink: {
                std::string from = root + std::string(trace.text());
                std::string to = root + std::string(trace.text());
                if (::link(from.c_str(), to.c_str()) != 0) fail("cannot link", to);
                break;
            }
            case kTraceUnlink: {
                std::string path = root + std::string(trace.text());
                if (::unlink(path.c_str()) != 0) fail("cannot unlink", path);
                break;
            }
            case kTraceTruncate: {
                auto length = static_cast<off_t>(trace.number<std::uint64_t>());
                std::string path = root + std::string(trace.text());
                if (::truncate(path.c_str(), length) != 0) fail("cannot truncate", path);
                break;
            }
            default:
                std::fprintf(stderr, "night_floor: damaged trace\n");
                return 1;
        }
    }
    const double cpu = cpu_seconds() - cpu_start;
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wall_start;
    std::printf("floor: wall %.3f cpu %.3f operations %ld\n", wall.count(), cpu, operations);
    return 0;
}
