#include "gamedata/game_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "gamedata/numbers.h"
#include "support/program.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view s) {
    return {s.begin(), s.end()};
}

TEST(GameDir, FindsAFileWhoseNameDiffersOnlyInCase) {
    test::TempGameDir t;
    t.put("kvuser.dat", "lower");
    EXPECT_EQ(t.dir().resolve("KVUSER.DAT").filename(), "kvuser.dat");
    EXPECT_TRUE(t.dir().exists("KVUSER.DAT"));
    auto read = t.dir().read_bytes("KVUSER.DAT");
    ASSERT_TRUE(read);
    EXPECT_EQ(std::string(read->begin(), read->end()), "lower");
    // A new file takes the spelling it is asked for.
    EXPECT_EQ(t.dir().resolve("TNEWS.ASC").filename(), "TNEWS.ASC");
    EXPECT_FALSE(t.dir().read_bytes("TNEWS.ASC"));
}

TEST(GameDir, ResolvesAPathSettingInsideTheDirectory) {
    test::TempGameDir t;
    std::filesystem::create_directory(t.path() / "scores");
    t.put("scores/scfile.asc", "x");
    EXPECT_EQ(t.dir().resolve("scores\\SCFILE.ASC"), t.path() / "scores" / "scfile.asc");
    EXPECT_EQ(t.dir().resolve("SCORES/NEW.ANS"), t.path() / "scores" / "NEW.ANS");
}

// A board's folders copied from DOS may come in any case: every folder of a relative path is
// found as the file is, the exact spelling first; a folder that is not there keeps the
// spelling given.
TEST(GameDir, FindsTheFoldersOfARelativePathInAnyCase) {
    struct Case {
        std::vector<std::string> folders;  // made in the game directory, in this order
        std::string name;
        std::string found;  // relative to the game directory
    };
    const std::vector<Case> cases = {
        {{"text"}, "TEXT\\SCFILE.ASC", "text/SCFILE.ASC"},
        {{"Text"}, "TEXT\\SCFILE.ASC", "Text/SCFILE.ASC"},
        {{"text", "TEXT"}, "TEXT\\SCFILE.ASC", "TEXT/SCFILE.ASC"},
        {{"TEXT", "text"}, "text/SCFILE.ASC", "text/SCFILE.ASC"},
        {{"bbs", "bbs/Text"}, "BBS\\TEXT\\SCFILE.ASC", "bbs/Text/SCFILE.ASC"},
        {{}, "TEXT\\SCFILE.ASC", "TEXT/SCFILE.ASC"},
        {{"bbs"}, "BBS\\.\\TEXT\\SCFILE.ASC", "bbs/./TEXT/SCFILE.ASC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempGameDir t;
        for (const std::string& folder : c.folders) {
            std::error_code ec;  // a second spelling is refused on a file system without case
            std::filesystem::create_directory(t.path() / folder, ec);
            if (ec) GTEST_SKIP() << "folder names here do not differ by case alone";
        }
        EXPECT_EQ(t.dir().resolve(c.name), t.path() / c.found);
    }
}

// A path setting may lead out of the game directory, as the score bulletin does to a board's
// text folder: an absolute path as it stands, a relative one from the directory, ".."
// included. The last part is still matched by case.
TEST(GameDir, ResolvesPathSettingsThatLeadOutOfTheDirectory) {
    test::TempGameDir t;
    test::TempGameDir board;
    board.put("scfile.asc", "x");
    EXPECT_EQ(t.dir().resolve((board.path() / "SCFILE.ASC").string()), board.path() / "scfile.asc");
    const std::filesystem::path folder = board.path().filename();
    EXPECT_EQ(t.dir().resolve("..\\" + folder.string() + "\\SCFILE.ASC"),
              t.path() / ".." / folder / "scfile.asc");
}

TEST(GameDir, ReplaceKeepsSpellingTailAndPermissions) {
    test::TempGameDir t;
    t.put("game.dat", "0123456789");
    ::chmod((t.path() / "game.dat").c_str(), 0640);
    t.dir().replace_keeping_tail("GAME.DAT", bytes_of("abc"));
    EXPECT_EQ(t.get("game.dat"), "abc3456789");
    EXPECT_FALSE(t.has("GAME.DAT"));
    struct stat st {};
    ASSERT_EQ(::stat((t.path() / "game.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Nothing of the temporary file is left behind.
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(t.path())) ++entries;
    EXPECT_EQ(entries, 1);

    t.dir().replace("GAME.DAT", bytes_of("xy"));
    EXPECT_EQ(t.get("game.dat"), "xy");
}

// Writes down the operations on game files, as "open NAME", "sync NAME", "close NAME" and
// "rename FROM TO" (NAME relative to the game directory, "." for the directory itself).
class OperationLog final : public FileOpObserver {
  public:
    explicit OperationLog(std::filesystem::path root) : root_(std::move(root)) {}
    void opened(int fd, const std::filesystem::path& path, int) override {
        names_[fd] = path.lexically_relative(root_).string();
        log.push_back("open " + names_[fd]);
    }
    void read(int, std::size_t, std::size_t) override {}
    void wrote(int, std::string_view) override {}
    void synced(int fd) override { log.push_back("sync " + names_[fd]); }
    void closed(int fd) override { log.push_back("close " + names_[fd]); }
    void renamed(const std::filesystem::path& from, const std::filesystem::path& to) override {
        log.push_back("rename " + from.lexically_relative(root_).string() + " " +
                      to.lexically_relative(root_).string());
    }
    std::vector<std::string> log;

  private:
    std::filesystem::path root_;
    std::map<int, std::string> names_;
};

// A replacement is durable only once the directory entry that the rename changed is on disk
// too: the directory is flushed after the rename.
TEST(GameDir, ReplaceFlushesTheFileAndThenTheDirectoryAfterTheRename) {
    test::TempGameDir t;
    t.put("GAME.DAT", "old");
    OperationLog ops(t.path());
    FaultPlan watch{.observer = &ops};
    GameDir dir(t.path(), &watch);
    dir.replace("GAME.DAT", bytes_of("new"));
    EXPECT_EQ(ops.log, (std::vector<std::string>{
                           "open .GAME.DAT.new", "sync .GAME.DAT.new", "close .GAME.DAT.new",
                           "rename .GAME.DAT.new GAME.DAT", "open .", "sync .", "close ."}));
    ops.log.clear();
    TextWriter w(dir, "SCFILE.ASC", TextWriter::Mode::kReplace);
    w.line("score");
    w.close();
    ASSERT_GE(ops.log.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(ops.log.end() - 4, ops.log.end()),
              (std::vector<std::string>{"rename .SCFILE.ASC.new SCFILE.ASC", "open .", "sync .",
                                        "close ."}));
    EXPECT_EQ(t.get("SCFILE.ASC"), "score\r\n");
}

// Counts the bytes read and the largest single write.
class Volume final : public FileOpObserver {
  public:
    void opened(int, const std::filesystem::path&, int) override {}
    void read(int, std::size_t, std::size_t got) override { bytes_read += got; }
    void wrote(int, std::string_view bytes) override {
        largest_write = std::max(largest_write, bytes.size());
    }
    void synced(int) override {}
    void closed(int) override {}
    void renamed(const std::filesystem::path&, const std::filesystem::path&) override {}
    std::size_t bytes_read = 0;
    std::size_t largest_write = 0;
};

// A damaged record file can hold any number of bytes past its records: the records alone are
// read, and a store carries the rest across in blocks, never holding it in memory.
TEST(GameDir, ARecordFileOfAnyLengthIsReadToItsRecordsAndStoredWithItsTailInBlocks) {
    test::TempGameDir t;
    std::string tail;
    for (int i = 0; tail.size() < (3u << 20); ++i) tail += "tail line " + std::to_string(i) + "\n";
    t.put("KVUSER.DAT", std::string(100, 'r') + tail);
    Volume volume;
    FaultPlan watch{.observer = &volume};
    GameDir dir(t.path(), &watch);

    auto head = dir.read_head("KVUSER.DAT", 100);
    ASSERT_TRUE(head);
    EXPECT_EQ(std::string(head->begin(), head->end()), std::string(100, 'r'));
    EXPECT_EQ(volume.bytes_read, 100u);
    EXPECT_FALSE(dir.read_head("MISSING.DAT", 100));

    dir.replace_keeping_tail("KVUSER.DAT", bytes_of(std::string(100, 'R')));
    EXPECT_EQ(t.get("KVUSER.DAT"), std::string(100, 'R') + tail);
    EXPECT_LE(volume.largest_write, 64u * 1024);
    // Records that grew: the tail starts past the new records.
    dir.replace_keeping_tail("KVUSER.DAT", bytes_of(std::string(110, 'N')));
    EXPECT_EQ(t.get("KVUSER.DAT"), std::string(110, 'N') + tail.substr(10));
}

TEST(GameDir, ReplaceWritesTheFileALinkPointsToAndKeepsTheLink) {
    test::TempGameDir t;
    std::filesystem::create_directory(t.path() / "data");
    t.put("data/kvuser.dat", "old records");
    t.put("data/SCFILE.ASC", "old scores\r\n");
    std::filesystem::create_symlink("data/kvuser.dat", t.path() / "KVUSER.DAT");
    std::filesystem::create_symlink(t.path() / "data" / "SCFILE.ASC", t.path() / "SCFILE.ASC");

    t.dir().replace_keeping_tail("KVUSER.DAT", bytes_of("new"));
    TextWriter w(t.dir(), "SCFILE.ASC", TextWriter::Mode::kReplace);
    w.line("new scores");
    w.close();

    EXPECT_TRUE(std::filesystem::is_symlink(t.path() / "KVUSER.DAT"));
    EXPECT_TRUE(std::filesystem::is_symlink(t.path() / "SCFILE.ASC"));
    EXPECT_EQ(t.get("data/kvuser.dat"), "new records");
    EXPECT_EQ(t.get("data/SCFILE.ASC"), "new scores\r\n");
    EXPECT_FALSE(t.has("data/.kvuser.dat.new"));
}

TEST(GameDir, ReplaceOverADirectoryFailsAndLeavesItAlone) {
    test::TempGameDir t;
    std::filesystem::create_directory(t.path() / "KVUSER.DAT");
    try {
        t.dir().replace("KVUSER.DAT", bytes_of("abc"));
        ADD_FAILURE();
    } catch (const RunError& e) {
        EXPECT_EQ(e.code(), err::kPermissionDenied);
    }
    EXPECT_TRUE(std::filesystem::is_directory(t.path() / "KVUSER.DAT"));
}

// A FIFO, a device or a socket is no game file, at its name or behind a link: reading one
// fails at once (a FIFO without a writer is not waited for, a device's bytes without end are
// never read), and so does every write, so that no replacement is renamed over a device.
TEST(GameDir, AFileThatIsNotARegularFileIsNeitherReadNorWritten) {
    test::TempGameDir t, elsewhere;
    ASSERT_EQ(::mkfifo((elsewhere.path() / "fifo").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((t.path() / "SAB.DAT").c_str(), 0644), 0);
    std::filesystem::create_symlink(elsewhere.path() / "fifo", t.path() / "KVUSER.DAT");
    std::filesystem::create_symlink("/dev/zero", t.path() / "TNEWS.ASC");
    for (const char* name : {"SAB.DAT", "KVUSER.DAT", "TNEWS.ASC"}) {
        SCOPED_TRACE(name);
        // A replacement names the file it would write: the one a link leads to.
        const std::string real = t.dir().real_path(name).filename().string();
        const auto refused = [&](const std::function<void()>& call) {
            try {
                call();
                ADD_FAILURE();
            } catch (const RunError& e) {
                const std::string what = e.what();
                EXPECT_TRUE(what.find(name) != std::string::npos ||
                            what.find(real) != std::string::npos)
                    << what;
                EXPECT_NE(std::string(e.what()).find("not a regular file"), std::string::npos)
                    << e.what();
            }
        };
        refused([&] { t.dir().read_head(name, 100); });
        refused([&] { ByteSource source(t.dir(), name); });
        refused([&] { t.dir().append(name, "entry\r\n"); });
        refused([&] { t.dir().replace(name, bytes_of("abc")); });
        refused([&] { t.dir().replace_keeping_tail(name, bytes_of("abc")); });
    }
    EXPECT_EQ(std::filesystem::status(t.path() / "SAB.DAT").type(),
              std::filesystem::file_type::fifo);
    EXPECT_EQ(std::filesystem::status(elsewhere.path() / "fifo").type(),
              std::filesystem::file_type::fifo);
    EXPECT_EQ(std::filesystem::status("/dev/zero").type(), std::filesystem::file_type::character);
    // No temporary file left beside them.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(t.path()),
                            std::filesystem::directory_iterator()),
              3);
}

TEST(GameDir, AppendCreatesAndGrowsTruncateEmpties) {
    test::TempGameDir t;
    t.dir().append("3.ASC", "a\r\n");
    t.dir().append("3.ASC", "b\r\n");
    EXPECT_EQ(t.get("3.ASC"), "a\r\nb\r\n");
    t.dir().replace_with_empty("3.ASC");
    EXPECT_TRUE(t.has("3.ASC"));
    EXPECT_EQ(t.get("3.ASC"), "");
    // A file in another spelling is appended to, not doubled by a new one.
    t.put("4.ans", "old\r\n");
    t.dir().append("4.ANS", "new\r\n");
    EXPECT_EQ(t.get("4.ans"), "old\r\nnew\r\n");
    EXPECT_FALSE(t.has("4.ANS"));
}

// A NUL byte cannot be part of a file name; the system calls would take the name as ending
// there and write a file of that shorter name (a score path "SC\0..." in GAME.CFG made a
// night write both twins of the bulletin to one file "SC").
TEST(GameDir, ANameHoldingANulByteIsABadFileName) {
    test::TempGameDir t;
    t.put("SC", "not the bulletin");
    const std::string name("SC\0FILE.ASC", 11);
    const std::vector<std::uint8_t> bytes = bytes_of("x");
    auto expect_bad_name = [&](const char* what, auto&& operation) {
        try {
            operation();
            ADD_FAILURE() << what << " took the name";
        } catch (const RunError& e) {
            EXPECT_EQ(e.code(), err::kBadFileName) << what;
        }
    };
    expect_bad_name("exists", [&] { t.dir().exists(name); });
    expect_bad_name("read_bytes", [&] { t.dir().read_bytes(name); });
    expect_bad_name("replace", [&] { t.dir().replace(name, bytes); });
    expect_bad_name("replace_keeping_tail", [&] { t.dir().replace_keeping_tail(name, bytes); });
    expect_bad_name("append", [&] { t.dir().append(name, "x"); });
    expect_bad_name("replace_with_empty", [&] { t.dir().replace_with_empty(name); });
    expect_bad_name("TextWriter", [&] { TextWriter(t.dir(), name, TextWriter::Mode::kReplace); });
    expect_bad_name("EntryAppender", [&] { EntryAppender(t.dir(), name); });
    expect_bad_name("ByteSource", [&] { ByteSource(t.dir(), name); });
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(t.path())) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"SC"});
    EXPECT_EQ(t.get("SC"), "not the bulletin");
}

TEST(TextWriter, WritesCrLfLinesInBlocksAndReportsAMissingFolder) {
    test::TempGameDir t;
    {
        TextWriter w(t.dir(), "TEST");
        for (int i = 0; i < 20000; ++i) w.line("line " + std::to_string(i));
        w.close();
    }
    std::string text = t.get("TEST");
    EXPECT_EQ(text.substr(0, 16), "line 0\r\nline 1\r\n");
    EXPECT_EQ(text.substr(text.size() - 12), "line 19999\r\n");
    EXPECT_THROW(TextWriter(t.dir(), "NO/SUCH/FILE"), RunError);
}

TEST(ByteSource, ReadsOnlyTheLengthAtOpenWhenAsked) {
    test::TempGameDir t;
    t.put("7.ASC", "old");
    ByteSource whole(t.dir(), "7.ASC");
    ByteSource snapshot(t.dir(), "7.ASC", ByteSource::Extent::kLengthAtOpen);
    t.dir().append("7.ASC", " and new");
    // Read in small steps, so that the snapshot's end falls inside a read.
    auto all = [](ByteSource& s) {
        std::string text;
        char chunk[2];
        while (std::size_t n = s.read(chunk, sizeof chunk)) text.append(chunk, n);
        return text;
    };
    EXPECT_EQ(all(whole), "old and new");
    EXPECT_EQ(all(snapshot), "old");
}

TEST(ByteSource, MissingFileIsError53) {
    test::TempGameDir t;
    try {
        ByteSource s(t.dir(), "SAB.DAT");
        ADD_FAILURE();
    } catch (const RunError& e) {
        EXPECT_EQ(e.code(), err::kFileNotFound);
    }
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// A few operations of the kinds a night performs, with the Nth file operation failing: every
// appended entry is whole or absent, and a replaced file is the old one or the new one.
// Files replaced together: all written before the first is flushed, each flushed before its
// rename, and each folder flushed once after them all (or left to the system when asked).
TEST(GameDir, ReplaceExactAllWritesEveryFileBeforeFlushingOneAndEachFolderOnce) {
    for (const bool flush_folders : {true, false}) {
        test::TempGameDir t;
        std::filesystem::create_directories(t.path() / "a");
        std::filesystem::create_directories(t.path() / "b");
        t.put("a/ONE", "old one");
        OperationLog ops(t.path());
        FaultPlan watch{.observer = &ops};
        GameDir dir(t.path(), &watch);
        const std::vector<std::uint8_t> one = bytes_of("one"), two = bytes_of("two"),
                                        three = bytes_of("three");
        const std::vector<GameDir::Replacement> files{
            {"a/ONE", one}, {"a/TWO", two}, {t.path() / "b" / "THREE", three}};
        std::size_t placed = 0;
        dir.replace_exact_all(files, placed, flush_folders);
        EXPECT_EQ(placed, 3u);
        // The temporary names end in a random part of their own: ".ONE.<random>.new".
        for (std::string& op : ops.log) {
            for (const char* name : {"ONE", "TWO", "THREE"}) {
                const std::string dot = std::string(".") + name + ".";
                const std::size_t at = op.find(dot);
                if (at == std::string::npos) continue;
                const std::size_t end = op.find(".new", at);
                ASSERT_NE(end, std::string::npos) << op;
                op.replace(at, end - at, "." + std::string(name));
            }
        }
        std::vector<std::string> expected{
            "open a/.ONE.new",   "open a/.TWO.new",    "open b/.THREE.new",
            "sync a/.ONE.new",   "close a/.ONE.new",   "rename a/.ONE.new a/ONE",
            "sync a/.TWO.new",   "close a/.TWO.new",   "rename a/.TWO.new a/TWO",
            "sync b/.THREE.new", "close b/.THREE.new", "rename b/.THREE.new b/THREE"};
        if (flush_folders) {
            for (const char* op : {"open a", "sync a", "close a", "open b", "sync b", "close b"})
                expected.push_back(op);
        }
        EXPECT_EQ(ops.log, expected) << flush_folders;
        EXPECT_EQ(t.get("a/ONE"), "one");
        EXPECT_EQ(t.get("a/TWO"), "two");
        EXPECT_EQ(t.get("b/THREE"), "three");
    }
}

// The looks at a file that a write or a read rests on are operations of their own: what holds
// the name before a replacement (the first operation of `replace`) and the length of a file
// read as it was when opened (after its open). Failing either stops there with the disk's
// error, the file as it was, nothing left open or behind.
TEST(GameDirFaults, TheLooksAtAFileAreOperationsThatFailCleanly) {
    test::TempGameDir t;
    t.put("GAME.DAT", "old");
    const std::size_t descriptors = test::open_descriptors();
    {
        FaultPlan plan{.fail_at = 1, .errnum = ENOSPC};
        GameDir dir(t.path(), &plan);
        try {
            dir.replace("GAME.DAT", bytes_of("new"));
            ADD_FAILURE() << "the replacement went on";
        } catch (const RunError& e) {
            EXPECT_EQ(e.code(), err::kDiskFull);
            EXPECT_NE(std::string(e.what()).find("cannot write"), std::string::npos) << e.what();
        }
        EXPECT_EQ(plan.operations, 1);
    }
    {
        FaultPlan plan{.fail_at = 2, .errnum = ENOSPC};
        GameDir dir(t.path(), &plan);
        EXPECT_THROW(ByteSource(dir, "GAME.DAT", ByteSource::Extent::kLengthAtOpen), RunError);
        EXPECT_EQ(plan.operations, 2);
    }
    EXPECT_EQ(t.get("GAME.DAT"), "old");
    EXPECT_EQ(t.files().size(), 1u);
    EXPECT_EQ(test::open_descriptors(), descriptors);
}

// A failure at any operation leaves the files before it replaced, the others as they were,
// and no temporary file behind.
TEST(GameDirFaults, ReplaceExactAllLeavesTheFilesBeforeTheFailureNewAndTheRestOld) {
    const std::string names[] = {"a/ONE", "a/TWO", "b/THREE"};
    const std::string news[] = {std::string(70000, '1'), "two", std::string(5000, '3')};
    long n = 1;
    for (;; ++n) {
        test::TempGameDir t;
        std::filesystem::create_directories(t.path() / "a");
        std::filesystem::create_directories(t.path() / "b");
        for (const std::string& name : names) t.put(name, "old " + name);
        FaultPlan plan{n, ENOSPC};
        GameDir dir(t.path(), &plan);
        std::vector<GameDir::Replacement> files;
        for (int i = 0; i < 3; ++i)
            files.push_back(
                {names[i],
                 std::span(reinterpret_cast<const std::uint8_t*>(news[i].data()), news[i].size())});
        std::size_t placed = 99;
        bool failed = false;
        try {
            dir.replace_exact_all(files, placed);
        } catch (const RunError& e) {
            failed = true;
            EXPECT_TRUE(e.code() == err::kDiskFull) << e.what();
        }
        ASSERT_LE(placed, 3u) << n;
        if (!failed) {
            EXPECT_EQ(placed, 3u);
        }
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(t.get(names[i]), i < placed ? news[i] : "old " + names[i]) << n << " " << i;
        for (const char* folder : {"a", "b"}) {
            for (auto& e : std::filesystem::directory_iterator(t.path() / folder))
                EXPECT_NE(e.path().filename().string().front(), '.') << "left: " << e.path();
        }
        if (!failed) break;
    }
    EXPECT_GT(n, 12);  // every operation above was made to fail once
}

TEST(GameDirFaults, EveryFailingOperationLeavesWholeFiles) {
    const std::string old_record(362 * 20, 'o');
    const std::string new_record(362 * 20, 'n');
    std::string copied, new_news;
    for (int i = 0; i < 20000; ++i) copied += "copied " + std::to_string(i) + "\r\n";
    for (int i = 0; i < 20000; ++i) new_news += "news " + std::to_string(i) + "\r\n";
    long n = 1;
    for (;; ++n) {
        test::TempGameDir t;
        t.put("KVUSER.DAT", old_record);
        t.put("1.ASC", "\r\nold entry\r\n");
        t.put("TNEWS.ASC", "old news\r\n");
        FaultPlan plan{n, ENOSPC};
        GameDir dir(t.path(), &plan);
        bool failed = false;
        try {
            dir.append("1.ASC", "\r\nfirst entry\r\n");
            dir.append("2.ASC", "\r\nsecond entry\r\n");
            dir.replace_keeping_tail(
                "KVUSER.DAT", std::span(reinterpret_cast<const std::uint8_t*>(new_record.data()),
                                        new_record.size()));
            TextWriter w(dir, "TEST");
            w.line("Pl=  3");
            w.close();
            TextWriter news(dir, "TNEWS.ASC", TextWriter::Mode::kReplace);
            for (int i = 0; i < 20000; ++i) news.line("news " + std::to_string(i));
            news.close();
            EntryAppender entry(dir, "1.ASC");
            for (int i = 0; i < 20000; ++i) entry.line("copied " + std::to_string(i));
            entry.commit();
        } catch (const RunError& e) {
            failed = true;
            EXPECT_TRUE(e.code() == err::kDiskFull) << e.what();
        }
        std::string asc = t.get("1.ASC");
        EXPECT_TRUE(asc == "\r\nold entry\r\n" || asc == "\r\nold entry\r\n\r\nfirst entry\r\n" ||
                    asc == "\r\nold entry\r\n\r\nfirst entry\r\n" + copied)
            << n;
        std::string news = t.get("TNEWS.ASC");
        EXPECT_TRUE(news == "old news\r\n" || news == new_news) << n;
        std::string second = t.get("2.ASC");
        EXPECT_TRUE(second.empty() || second == "\r\nsecond entry\r\n") << n;
        std::string user = t.get("KVUSER.DAT");
        EXPECT_TRUE(user == old_record || user == new_record) << n;
        for (auto& e : std::filesystem::directory_iterator(t.path())) {
            EXPECT_NE(e.path().filename().string().front(), '.') << "left behind: " << e.path();
        }
        if (!failed) break;
    }
    EXPECT_GT(n, 10);  // every operation above was made to fail once
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// A whole-file replacement refuses a read-only file, as writing it in place would: a rename
// over it would otherwise go through.
TEST(GameDir, ReplaceRefusesAReadOnlyFile) {
    test::TempGameDir t;
    t.put("KVUSER.DAT", "kept");
    t.put("SCFILE.ASC", "kept");
    std::filesystem::permissions(t.path() / "KVUSER.DAT", std::filesystem::perms::owner_read);
    std::filesystem::permissions(t.path() / "SCFILE.ASC", std::filesystem::perms::owner_read);
    int result = test::as_ordinary_user(t, [&] {
        int refused = 0;
        try {
            t.dir().replace("KVUSER.DAT", std::vector<std::uint8_t>{'n', 'e', 'w'});
        } catch (const RunError& e) {
            refused += e.code() == err::kPermissionDenied;
        }
        try {
            TextWriter w(t.dir(), "SCFILE.ASC", TextWriter::Mode::kReplace);
            w.line("new");
            w.close();
        } catch (const RunError& e) {
            refused += e.code() == err::kPermissionDenied;
        }
        return refused;
    });
    EXPECT_EQ(result, 2);
    EXPECT_EQ(t.get("KVUSER.DAT"), "kept");
    EXPECT_EQ(t.get("SCFILE.ASC"), "kept");
}

}  // namespace
}  // namespace kv
