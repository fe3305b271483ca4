// Standard streams on POSIX: descriptors 0, 1 and 2.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "console/std_streams.h"

namespace kv {

bool open_closed_standard_streams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // Every lower descriptor is open by now, so the lowest free number is `fd` itself.
        int opened;
        do {
            opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        } while (opened < 0 && errno == EINTR);
        if (opened != fd) {
            if (opened >= 0) ::close(opened);
            return false;
        }
    }
    return true;
}

void use_binary_standard_streams() {
    // POSIX streams never translate line endings.
}

}  // namespace kv
