// A fresh game directory for one test, removed afterwards, with helpers to put files in it
// and read them back as bytes.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "gamedata/game_dir.h"

namespace kv::test {

class TempGameDir {
  public:
    TempGameDir();
    // Inside `parent` (see memory_temp_root).
    explicit TempGameDir(const std::filesystem::path& parent);
    ~TempGameDir();
    TempGameDir(const TempGameDir&) = delete;
    TempGameDir& operator=(const TempGameDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    GameDir& dir() const { return dir_; }

    // Writes `bytes` to the file `name` (exactly that spelling).
    void put(std::string_view name, std::string_view bytes) const;
    // The file's bytes; empty when it does not exist.
    std::string get(std::string_view name) const;
    bool has(std::string_view name) const;

    // Every file of the directory by name, with its bytes (folders left out).
    std::map<std::string, std::string> files() const;
    // The same with each folder as "(a folder)".
    std::map<std::string, std::string> entries() const;
    // The same with the files in folders (the snapshots of KVBACKUP), named by their paths
    // from the directory ("KVBACKUP/NAME/KVUSER.DAT").
    std::map<std::string, std::string> all_files() const;
    // Writes each of `files` (as files() gives them).
    void put_files(const std::map<std::string, std::string>& files) const;

  private:
    std::filesystem::path path_;
    mutable GameDir dir_;  // the fixture's directory, written by the tests through a const fixture
};

// A new empty directory of its own under `parent`.
std::filesystem::path make_temp(const std::filesystem::path& parent);

// A file system in memory where there is one (/dev/shm), else the usual temporary directory:
// for tests that run a night hundreds of times, where each flush to a real disk would cost
// time and show nothing more (a process killed leaves the same files on either).
std::filesystem::path memory_temp_root();

// Runs `body` as an ordinary user, so that file permissions apply even when the tests run as
// the superuser (who may write a read-only file): then in a child process under the user
// "nobody", with the directory opened to it. Returns what `body` returned (-1 when the child
// could not run it). On Windows, where no user may write a read-only file, `body` runs as it
// is.
int as_ordinary_user(const TempGameDir& dir, const std::function<int()>& body);

// Joins lines with CR LF after each.
std::string crlf(std::initializer_list<std::string_view> lines);

}  // namespace kv::test
