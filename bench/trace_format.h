// The file of a night's file operations, written by night_trace and replayed by night_floor:
// one record per operation that the night made on a game file, in order, each a kind byte
// and its fields (little-endian integers, paths relative to the game directory).
//
//   'O' fd:i32 flags:i32 path      open
//   'R' fd:i32 size:u64            read of up to size bytes
//   'W' fd:i32 bytes               write
//   'S' fd:i32                     fsync
//   'C' fd:i32                     close
//   'N' from to                    rename
//   'L' from to                    hard link (the journal keeping an old file)
//   'U' path                       unlink
//   'T' length:u64 path            truncation
//   'P' from to                    the system's copy of a file (the snapshot's)
//   'D' new:i32 path               folder made (new: one already there is an error)
//   'E' path                       empty folder removed
//   'M' from to                    folder renamed
//
// A path or bytes field is a u64 length and that many bytes.
#pragma once

namespace kv::bench {

enum TraceKind : char {
    kTraceOpen = 'O',
    kTraceRead = 'R',
    kTraceWrite = 'W',
    kTraceSync = 'S',
    kTraceClose = 'C',
    kTraceRename = 'N',
    kTraceLink = 'L',
    kTraceUnlink = 'U',
    kTraceTruncate = 'T',
    kTraceCopy = 'P',
    kTraceMakeFolder = 'D',
    kTraceRemoveFolder = 'E',
    kTraceRenameFolder = 'M',
};

}  // namespace kv::bench
