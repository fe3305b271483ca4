#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <fstream>

#include "gamedata/dir_lock.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

std::wstring upper(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towupper(c)); });
    return text;
}

// Every spelling of one directory takes the one lock: case, separators, a trailing separator,
// the short name, a path relative to the current directory.
TEST(GameDirLockWindows, EverySpellingOfTheDirectoryIsTheSameLock) {
    test::TempGameDir t;
    const std::wstring path = t.path().wstring();
    wchar_t short_name[MAX_PATH];
    DWORD n = ::GetShortPathNameW(path.c_str(), short_name, MAX_PATH);
    std::vector<fs::path> spellings{
        fs::path(upper(path)),
        fs::path(path + L"\\"),
        fs::path(std::wstring(path).replace(path.find(L'\\'), 1, L"/")),
        fs::path(path + L"\\.\\"),
    };
    // Relative to the current directory, where both are on one drive.
    if (fs::path relative = fs::relative(t.path(), fs::current_path()); !relative.empty()) {
        spellings.push_back(relative);
    }
    if (n > 0 && n < MAX_PATH) spellings.emplace_back(std::wstring(short_name, n));
    {
        auto held = GameDirLock::try_acquire(t.path());
        ASSERT_TRUE(held);
        EXPECT_TRUE(held->held());
        for (const fs::path& spelling : spellings) {
            SCOPED_TRACE(spelling.string());
            EXPECT_FALSE(GameDirLock::try_acquire(spelling));
        }
    }
    for (const fs::path& spelling : spellings) {
        SCOPED_TRACE(spelling.string());
        auto again = GameDirLock::try_acquire(spelling);
        ASSERT_TRUE(again);
        EXPECT_TRUE(again->held());
    }
    // Another game directory is another lock.
    test::TempGameDir other;
    auto held = GameDirLock::try_acquire(t.path());
    auto other_lock = GameDirLock::try_acquire(other.path());
    ASSERT_TRUE(other_lock);
    EXPECT_TRUE(other_lock->held());
}

// The lock keeps no file of the game open and creates none, so the playing program opens,
// writes, renames and deletes the game's files as it always does; a directory that does not
// exist is not reported in use.
TEST(GameDirLockWindows, LeavesTheGamesFilesToThePlayingProgram) {
    test::TempGameDir t;
    t.put("KVUSER.DAT", "players");
    auto held = GameDirLock::try_acquire(t.path());
    ASSERT_TRUE(held && held->held());
    HANDLE exclusive =
        ::CreateFileW((t.path() / "KVUSER.DAT").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
    ::CloseHandle(exclusive);
    {
        std::ofstream out(t.path() / "NEW.DAT", std::ios::binary);
        out << "x";
    }
    ASSERT_TRUE(::MoveFileExW((t.path() / "NEW.DAT").c_str(), (t.path() / "KVUSER.DAT").c_str(),
                              MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(t.get("KVUSER.DAT"), "x");
    EXPECT_TRUE(::DeleteFileW((t.path() / "KVUSER.DAT").c_str()));
    EXPECT_TRUE(fs::is_empty(t.path()));

    auto missing = GameDirLock::try_acquire(t.path() / "no-such-folder");
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->held());
}

}  // namespace
}  // namespace kv
