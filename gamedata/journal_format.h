// The lines of the rollback journal KVUNDO.JNL (gamedata/journal.h), written and read through
// one model: format_line beside parse_line, so that a field added to one is in the other.
//
// A text file of lines, each ended by LF, fields separated by TAB, the path last (relative to
// the game directory when the file is inside it):
//
//   KVUNDO 1 <what>                 the header; a journal without it changed nothing yet
//   A <path>                        the file was not there: removed on undo
//   L <inode> <size> <mtime> <path> the file as it was; it is appended to: cut back to <size>
//   S <n> <cut> <inode> <size> <mtime> <path>
//                                   the file as it was is kept as KVUNDO.<n>: put back, then
//                                   cut back to <cut> unless it is -1
//   I <inode> <size> <mtime> <path> the new file about to take the path's place
//   G <path>                        the file last identified is appended to from here on
//   B <from> <to> <hashes> <path>   the run is about to write bytes <from>..<to> of the file
//                                   (a block of entries, or a part of a long one): written
//                                   before the bytes, not flushed. <hashes> are the hashes of
//                                   its pages, separated by commas: the block cut at every
//                                   multiple of kPageBytes of the file (page_pieces), so that
//                                   a write the kernel ended early at a page boundary (the
//                                   process killed inside it) leaves a prefix whose every
//                                   page is proven the run's. Journals written before the
//                                   pages hold one hash for the whole block, which is read
//                                   as one piece (as is a block within one page).
//   M <path>                        the file's final Ctrl-Z (the end-of-file mark) is about to
//                                   be cut off, before the run appends to it: put back on undo
//   R <path>                        the run takes the file's name away (renamed to another):
//                                   no file there is what the run left
//   U                               the undo has begun: finish it whatever the files hold
//
// Journals written before the B lines hold Z lines (Z <inode> <size> <path>: an appended file
// had reached this length), which are read and carry nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gamedata/file_faults.h"

namespace kv {

inline constexpr std::string_view kJournalHeader = "KVUNDO\t1\t";

// The page of the B lines' hashes: a block's bytes are hashed in pieces that end at every
// multiple of it in the file. The kernel ends a write cut short by a signal at a page
// boundary, and pages are multiples of 4 KiB wherever the programs run.
inline constexpr std::uint64_t kPageBytes = 4096;

// How many pieces bytes from..to of a file fall into: one, and one more for each multiple of
// kPageBytes strictly inside.
std::size_t page_pieces(std::uint64_t from, std::uint64_t to);
// Where the piece after the one that begins at `at` begins: the next multiple of kPageBytes,
// or `to`.
std::uint64_t piece_end(std::uint64_t at, std::uint64_t to);

struct JournalLine {
    char kind = 'U';         // 'A', 'L', 'S', 'I', 'G', 'B', 'M', 'R', 'U' ('Z' read only)
    FileId id{};             // L, S, I
    long backup = 0;         // S: the n of KVUNDO.<n>
    long long cut = -1;      // S
    std::uint64_t from = 0;  // B
    std::uint64_t to = 0;    // B
    std::vector<std::uint64_t> hashes{};  // B: one for each of page_pieces(from, to), or one
    std::string path{};                   // every kind but U
};

// The line with its LF.
std::string format_line(const JournalLine& line);

// The line (without its LF); a RunError (error 57) when it is none of the kinds above, or a
// field is not a number where one must be (a B line's hashes: one, or one for each page).
JournalLine parse_line(std::string_view text);

// The hash of the B lines: of `bytes` given whole or in pieces, in order. Four lanes of
// 64-bit words (in the machine's byte order: the journal is read where it was written) taken
// side by side, then the rest and the length.
class BlockHash {
  public:
    void add(std::string_view bytes);
    std::uint64_t value() const;

  private:
    static constexpr std::size_t kStep = 32;
    void step(const char* bytes);
    std::uint64_t lanes_[4] = {0x243F6A8885A308D3ULL, 0x13198A2E03707344ULL, 0xA4093822299F31D0ULL,
                               0x082EFA98EC4E6C89ULL};
    char pending_[kStep] = {};
    std::size_t fill_ = 0;
    std::uint64_t length_ = 0;
};

std::uint64_t block_hash(std::string_view bytes);

// The hashes of the B line for `bytes` written at `from`: one for each page piece.
std::vector<std::uint64_t> page_hashes(std::uint64_t from, std::string_view bytes);

}  // namespace kv
