// Standard streams on Windows: the C library's descriptors 0, 1 and 2 and the process's
// standard handles. A program started without them (an event scheduler's detached process)
// has neither: the C library's descriptors then hold no handle, and a screen or warning
// written to them would be lost (or, for a descriptor not open at all, the file layer's next
// file would take its number).
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <initializer_list>

#include "console/std_streams.h"

namespace kv {

bool open_closed_standard_streams() {
    constexpr DWORD kStdHandles[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int fd = 0; fd <= 2; ++fd) {
        // -1: not open; -2: open, but the process was started without that handle.
        const intptr_t handle = ::_get_osfhandle(fd);
        if (handle != -1 && handle != -2) continue;
        int null = ::_open("NUL", fd == 0 ? _O_RDONLY | _O_BINARY : _O_WRONLY | _O_BINARY);
        if (null < 0) return false;
        if (null != fd) {
            const bool placed = ::_dup2(null, fd) == 0;
            ::_close(null);
            if (!placed) return false;
        }
        ::SetStdHandle(kStdHandles[fd], reinterpret_cast<HANDLE>(::_get_osfhandle(fd)));
    }
    return true;
}

void use_binary_standard_streams() {
    for (int fd : {0, 1, 2}) ::_setmode(fd, _O_BINARY);
}

}  // namespace kv
