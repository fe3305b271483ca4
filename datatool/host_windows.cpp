/*
 * Answers the same questions on Windows, where the path comes from the module file name and an
 * owner is never told.
 */
#include <windows.h>

#include <vector>

#include "datatool/host.h"

namespace kv {

std::optional<std::filesystem::path> running_program(const char*) {
    std::vector<wchar_t> name(MAX_PATH);
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) return std::nullopt;
        // A cut name fills the buffer, so only a smaller length proves it whole; otherwise 260
        // doubles to 520 and on.
        if (length < name.size()) return std::filesystem::path(std::wstring(name.data(), length));
        if (name.size() >= 32768) return std::nullopt;
        name.resize(name.size() * 2);
    }
}

std::optional<std::string> folder_owner(const std::filesystem::path&) {
    return std::nullopt;
}

bool host_is_windows() {
    return true;
}

}  // namespace kv
