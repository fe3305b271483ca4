#include "gamedata/append_buffers.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gamedata/numbers.h"
#include "gamedata/text_items.h"
#include "support/held_appends.h"
#include "support/program.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

// Every write and open for writing made on the files, by file name.
class Writes final : public FileOpObserver {
  public:
    void opened(int fd, const std::filesystem::path& path, int flags) override {
        names_[fd] = path.filename().string();
        if ((flags & O_ACCMODE) != O_RDONLY) ++opens[path.filename().string()];
    }
    void read(int, std::size_t, std::size_t) override {}
    void wrote(int fd, std::string_view bytes) override { writes[names_[fd]].emplace_back(bytes); }
    void synced(int) override {}
    void closed(int) override {}
    void renamed(const std::filesystem::path&, const std::filesystem::path&) override {}

    std::map<std::string, std::vector<std::string>> writes;
    std::map<std::string, int> opens;

  private:
    std::map<int, std::string> names_;
};

// An entry of `size` bytes (at least 4) that says which it is: "<n>:xxx...\r\n".
std::string entry(int n, std::size_t size) {
    std::string text = std::to_string(n) + ":";
    text.resize(size - 2, 'x');
    return text + "\r\n";
}

// Entries of many sizes go out in few writes, each of whole entries and at most a block,
// except an entry longer than a block, which is a write of its own; the file is opened once.
TEST(AppendBuffers, WritesWholeEntriesInBlocks) {
    test::TempGameDir t;
    t.put("7.ASC", "old\r\n");
    Writes seen;
    FaultPlan watch{.observer = &seen};
    GameDir dir(t.path(), &watch);
    std::string expected = "old\r\n";
    std::set<std::size_t> ends;  // where an entry ends, counted from the night's first byte
    {
        test::HeldAppends buffers(dir);
        for (int n = 0; n < 3000; ++n) {
            const std::size_t size =
                n == 1500 ? 3 * AppendBuffers::kBlock : 4 + static_cast<std::size_t>(n * 37 % 700);
            const std::string e = entry(n, size);
            dir.append("7.ASC", e);
            expected += e;
            ends.insert(expected.size() - 5);
        }
        EXPECT_LT(t.get("7.ASC").size(), expected.size());  // the last block is still held
        buffers.close();
    }
    EXPECT_EQ(t.get("7.ASC"), expected);
    EXPECT_EQ(seen.opens["7.ASC"], 1);
    const std::vector<std::string>& writes = seen.writes["7.ASC"];
    EXPECT_LT(writes.size(), 3000u / 40);
    std::size_t at = 0;
    for (const std::string& w : writes) {
        at += w.size();
        EXPECT_TRUE(ends.count(at)) << "a write ends inside an entry, at " << at;
        EXPECT_TRUE(w.size() <= AppendBuffers::kBlock || w.size() == 3 * AppendBuffers::kBlock)
            << w.size();
    }
}

// What is held for a file is on disk before the file is read or replaced: every reader sees
// the entries appended before it, a reader of the length at open just those.
TEST(AppendBuffers, ReadersAndReplacementsSeeTheEntriesAppendedBefore) {
    test::TempGameDir t;
    t.put("19.ASC", "one\r\n");
    t.put("GAME.DAT", "0123456789");
    test::HeldAppends buffers(t.dir());
    t.dir().append("19.ASC", "two\r\n");
    {
        TextItemReader reader(t.dir(), "19.ASC", ByteSource::Extent::kLengthAtOpen);
        t.dir().append("19.ASC", "three\r\n");  // after the reader's open: not for it
        std::vector<std::string> items;
        while (!reader.only_blanks_left()) items.push_back(reader.read_item());
        EXPECT_EQ(items, (std::vector<std::string>{"one", "two"}));
    }
    EXPECT_EQ(*t.dir().read_bytes("19.ASC"),
              (std::vector<std::uint8_t>{'o', 'n', 'e', '\r', '\n', 't', 'w', 'o', '\r', '\n', 't',
                                         'h', 'r', 'e', 'e', '\r', '\n'}));
    // A replacement keeping the tail keeps the entries; the file is appended to afresh after.
    t.dir().append("GAME.DAT", "AB");
    t.dir().replace_keeping_tail("GAME.DAT", std::vector<std::uint8_t>{'x', 'y'});
    t.dir().append("GAME.DAT", "CD");
    t.dir().append("19.ASC", "four\r\n");
    t.dir().replace_with_empty("19.ASC");
    t.dir().append("19.ASC", "five\r\n");
    // A rename takes the file with its entries; entries after it go to the new file.
    t.dir().append("KVHIST.CSV", "a\r\n");
    t.dir().append("KVHIST.OLD", "b\r\n");
    ASSERT_TRUE(t.dir().rename("KVHIST.CSV", "KVHIST.OLD"));
    t.dir().append("KVHIST.CSV", "c\r\n");
    t.dir().append("KVHIST.OLD", "d\r\n");
    buffers.close();
    EXPECT_EQ(t.get("GAME.DAT"), "xy23456789ABCD");
    EXPECT_EQ(t.get("19.ASC"), "five\r\n");
    EXPECT_EQ(t.get("KVHIST.OLD"), "a\r\nd\r\n");
    EXPECT_EQ(t.get("KVHIST.CSV"), "c\r\n");
}

// However many files are appended to, at most kHeldFiles are open at once; each file gets
// its entries in order, and nothing stays open after close.
TEST(AppendBuffers, HoldsABoundedNumberOfFilesOpen) {
    test::TempGameDir t;
    // The files open at once, as the file layer reports its opens and closes.
    class Held final : public FileOpObserver {
      public:
        void opened(int, const std::filesystem::path&, int) override {
            most = std::max(most, ++open);
        }
        void read(int, std::size_t, std::size_t) override {}
        void wrote(int, std::string_view) override {}
        void synced(int) override {}
        void closed(int) override { --open; }
        void renamed(const std::filesystem::path&, const std::filesystem::path&) override {}
        std::size_t open = 0;
        std::size_t most = 0;
    } held;
    FaultPlan watch{.observer = &held};
    GameDir dir(t.path(), &watch);
    const std::size_t before = test::open_descriptors();
    std::map<std::string, std::string> expected;
    {
        test::HeldAppends buffers(dir);
        for (int round = 0; round < 5; ++round) {
            for (int file = 1; file <= 150; ++file) {
                const std::string name = std::to_string(file) + ".ANS";
                const std::string e = entry(round, 10 + static_cast<std::size_t>(file));
                dir.append(name, e);
                expected[name] += e;
            }
        }
        buffers.close();
        EXPECT_EQ(held.open, 0u);
        EXPECT_EQ(test::open_descriptors(), before);
    }
    EXPECT_EQ(held.most, AppendBuffers::kHeldFiles);
    for (const auto& [name, bytes] : expected) EXPECT_EQ(t.get(name), bytes) << name;
}

// A write that fails leaves the file at an entry boundary (the block cut off again) with the
// disk's error; dropping the buffers of a failed run writes nothing more and closes every
// file.
TEST(AppendBuffers, AFailedBlockLeavesWholeEntriesAndDroppingClosesEverything) {
    test::TempGameDir t;
    const std::size_t descriptors = test::open_descriptors();
    // Operations: 1 the open, 2 the first block's write, 3 the second's.
    FaultPlan plan{.fail_at = 3, .errnum = ENOSPC};
    GameDir dir(t.path(), &plan);
    std::string first_block;
    try {
        test::HeldAppends buffers(dir);
        for (int n = 0;; ++n) {
            const std::string e = entry(n, 1000);
            dir.append("TNEWS.ASC", e);
            if (first_block.size() + e.size() <= AppendBuffers::kBlock) first_block += e;
        }
    } catch (const RunError& e) {
        EXPECT_EQ(e.code(), err::kDiskFull);
    }
    EXPECT_EQ(t.get("TNEWS.ASC"), first_block);
    EXPECT_EQ(test::open_descriptors(), descriptors);
    {
        test::HeldAppends buffers(t.dir());
        t.dir().append("TNEWS.ASC", "dropped\r\n");
    }
    EXPECT_EQ(t.get("TNEWS.ASC"), first_block);
    EXPECT_EQ(test::open_descriptors(), descriptors);
}

// An entry added in pieces, longer than a block, goes out as it comes; taken back (never
// committed) it leaves the file as before it, the entries before it kept.
TEST(AppendBuffers, AnEntryInPiecesIsWholeOrTakenBack) {
    test::TempGameDir t;
    test::HeldAppends buffers(t.dir());
    t.dir().append("3.ASC", "before\r\n");
    const std::string piece(1000, 'p');
    for (const bool commit : {true, false}) {
        EntryAppender appender(t.dir(), "3.ASC");
        for (int n = 0; n < 100; ++n) appender.write(piece);
        appender.line("");
        if (commit) appender.commit();
    }
    t.dir().append("3.ASC", "after\r\n");
    buffers.close();
    std::string whole;
    for (int n = 0; n < 100; ++n) whole += piece;
    EXPECT_EQ(t.get("3.ASC"), "before\r\n" + whole + "\r\nafter\r\n");
}

}  // namespace
}  // namespace kv
