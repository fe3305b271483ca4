#include "console/std_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/program.h"

namespace kv {
namespace {

// What each of descriptors 0..2 is after the call, in a child that closed `closed` first:
// "null-r" or "null-w" (the null device, read or write), "same" (as before), or "other";
// then whether the next file opened took a number above 2.
std::string streams_after_closing(const std::vector<int>& closed) {
    int report[2];
    if (::pipe(report) != 0) return "no pipe";
    pid_t pid = ::fork();
    if (pid == 0) {
        struct stat before[3]{};
        for (int fd = 0; fd <= 2; ++fd) ::fstat(fd, &before[fd]);
        for (int fd : closed) ::close(fd);
        std::string text;
        if (!open_closed_standard_streams()) text = "failed ";
        struct stat null {};
        ::stat("/dev/null", &null);
        for (int fd = 0; fd <= 2; ++fd) {
            struct stat now {};
            if (::fstat(fd, &now) != 0) {
                text += "closed ";
            } else if (now.st_dev == before[fd].st_dev && now.st_ino == before[fd].st_ino &&
                       std::find(closed.begin(), closed.end(), fd) == closed.end()) {
                text += "same ";
            } else if (S_ISCHR(now.st_mode) && now.st_rdev == null.st_rdev) {
                const int mode = ::fcntl(fd, F_GETFL) & O_ACCMODE;
                text += mode == O_RDONLY ? "null-r " : mode == O_WRONLY ? "null-w " : "null-rw ";
            } else {
                text += "other ";
            }
        }
        const int next = ::open("/dev/null", O_RDONLY);
        text += next > 2 ? "next-free" : "next-took-" + std::to_string(next);
        [[maybe_unused]] ssize_t n = ::write(report[1], text.data(), text.size());
        _exit(0);
    }
    ::close(report[1]);
    const std::string text = test::read_to_end(report[0]);
    ::close(report[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return text;
}

TEST(StandardStreams, ClosedOnesAreOpenedOnTheNullDeviceOthersKept) {
    struct Case {
        std::vector<int> closed;
        std::string after;
    };
    for (const Case& c :
         {Case{{0, 1, 2}, "null-r null-w null-w next-free"},
          Case{{1}, "same null-w same next-free"}, Case{{0, 2}, "null-r same null-w next-free"},
          Case{{}, "same same same next-free"}}) {
        EXPECT_EQ(streams_after_closing(c.closed), c.after) << c.closed.size();
    }
}

}  // namespace
}  // namespace kv
