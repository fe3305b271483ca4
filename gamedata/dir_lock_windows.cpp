// The game directory's lock on Windows: a named semaphore of kCounts counts, named after the
// directory's identity (its volume's serial number and its file index), so that every spelling
// of the path (case, short names, relative or absolute, a drive letter from subst) takes the
// same lock. A shared holder takes one count, an exclusive one takes them all, so readers run
// together and never beside a writer. Nothing is created in the game directory and no file in
// it is held open, so the playing program is not affected. The counts come back when the
// holder's handle is released and closed, on its way out, or when it dies (the semaphore goes
// when its last handle does).
#include <windows.h>

#include <cwchar>

#include "gamedata/dir_lock.h"

namespace kv {

namespace {
constexpr LONG kCounts = 64;
// A kernel handle's two low bits are always clear: the lowest marks an exclusive holder.
constexpr std::intptr_t kExclusiveMark = 1;

// Takes `n` counts without waiting; all or none.
bool take(HANDLE semaphore, LONG n) {
    for (LONG taken = 0; taken < n; ++taken) {
        if (::WaitForSingleObject(semaphore, 0) != WAIT_OBJECT_0) {
            if (taken > 0) ::ReleaseSemaphore(semaphore, taken, nullptr);
            return false;
        }
    }
    return true;
}
}  // namespace

std::optional<GameDirLock> GameDirLock::try_acquire(const std::filesystem::path& dir, Mode mode) {
    HANDLE d = ::CreateFileW(dir.c_str(), FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (d == INVALID_HANDLE_VALUE) return GameDirLock(kNone);
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(d, &info) != 0;
    ::CloseHandle(d);
    if (!known) return GameDirLock(kNone);

    HANDLE semaphore = nullptr;
    for (const wchar_t* space : {L"Global\\", L"Local\\"}) {
        wchar_t name[96];
        std::swprintf(name, sizeof name / sizeof name[0], L"%lsKorvane.GameDir.%08lx.%08lx%08lx",
                      space, info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow);
        semaphore = ::CreateSemaphoreW(nullptr, kCounts, kCounts, name);
        if (semaphore != nullptr) break;
    }
    if (semaphore == nullptr) return GameDirLock(kNone);
    const bool exclusive = mode == Mode::kExclusive;
    if (!take(semaphore, exclusive ? kCounts : 1)) {
        ::CloseHandle(semaphore);
        return std::nullopt;
    }
    return GameDirLock(reinterpret_cast<std::intptr_t>(semaphore) |
                       (exclusive ? kExclusiveMark : 0));
}

GameDirLock::~GameDirLock() {
    if (handle_ == kNone) return;
    HANDLE semaphore = reinterpret_cast<HANDLE>(handle_ & ~kExclusiveMark);
    ::ReleaseSemaphore(semaphore, (handle_ & kExclusiveMark) != 0 ? kCounts : 1, nullptr);
    ::CloseHandle(semaphore);
}

}  // namespace kv
