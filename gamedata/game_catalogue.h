// The catalogue of a game's files: every name a game directory holds, what the file is and how
// the runs write it. A file the game gains is added here once, and every list of the game's
// files follows: the snapshot's set and the check for a FIFO or device at a game file's name
// (game_files, irregular_game_files), the files the night and the save keep in their snapshots
// by a hard link, the night's message twins (message_twins), KVDATA html's refusal of an
// --output that names a game file (catalogue_names, family_of, kGameFolders), KVDATA check and
// the dry run's copy.
//
// What each file is (FileKind):
//
//   records      KVUSER.DAT, GAME.DAT, KVTREAT.DAT, GALLOT.DAT: fixed records, replaced whole
//                by every run of ours that writes them (the playing program writes in place)
//   settings     GAME.CFG: replaced whole by KVCONFIG's save and KVDATA; the night reads it
//   replaced     text the night writes from the start: YNEWS.ASC, YNEWS.ANS, TEST (the planet
//                phase's trace) and the score bulletin's twins (score_path + .ASC, .ANS)
//   appended     text the runs append to: TNEWS.ASC, TNEWS.ANS (rolled over by the night
//                first), every slot's message twins (N.ASC, N.ANS) and KVHIST.* (the score
//                history; a new game's save renames KVHIST.CSV to KVHIST.OLD)
//   queue        SAB.DAT, PICK8.DAT, JACK.DAT: appended by the playing program during the day,
//                read and emptied by the night (SAB.DAT then gains the computer empire's
//                orders)
//   playing      N.TRT: the playing program's own, emptied by the computer empire's turn for
//                slot 1
//   lists        LSCORES.ASC, LSCORES.ANS, TOP.ASC, TOP.ANS, GALAXY.REC, SAB.REC: the playing
//                program's lists, written by a new game's save only; no night or KVDATA
//                command opens them
//   journal      the runs' own: KVUNDO.* (the journal KVUNDO.JNL, one set aside as KVUNDO.OLD,
//                the old files it keeps) and the snapshots' folder KVBACKUP
//   league       the league's: the bulletin LEAGUE.ASC, LEAGUE.ANS in the game's folder, and
//                the folder KVLEAGUE, all written by KVDATA league
//
// The kinds say what the night does. A save of KVCONFIG writes the record files, GAME.CFG, the
// queues, the news, the score bulletin and the lists from the start (and renames KVHIST.CSV);
// KVDATA replaces the record files and GAME.CFG, and a removal empties the slot's files and
// takes its entries out of the queues, each file whole. The game's files proper, which a
// snapshot keeps and a restore puts back, are those of every kind but journal and league.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gamedata/game_dir.h"
#include "gamedata/game_record.h"
#include "gamedata/journal.h"
#include "gamedata/lotto_pool.h"
#include "gamedata/message_files.h"
#include "gamedata/player_record.h"
#include "gamedata/queue_files.h"
#include "gamedata/score_history.h"
#include "gamedata/treaty_matrix.h"

namespace kv {

// The names the record, message, queue, history and journal headers do not give.
inline constexpr const char* kTraceFile = "TEST";
inline constexpr const char* kLastScoresAsc = "LSCORES.ASC";
inline constexpr const char* kLastScoresAns = "LSCORES.ANS";
inline constexpr const char* kTopAsc = "TOP.ASC";
inline constexpr const char* kTopAns = "TOP.ANS";
inline constexpr const char* kGalaxyFile = "GALAXY.REC";
inline constexpr const char* kSabotageRecordFile = "SAB.REC";
inline constexpr const char* kBackupFolder = "KVBACKUP";
inline constexpr const char* kLeagueFolder = "KVLEAGUE";
inline constexpr const char* kLeagueBulletinAsc = "LEAGUE.ASC";
inline constexpr const char* kLeagueBulletinAns = "LEAGUE.ANS";
// The families of names: every file of the game's folder whose name begins so (in any case),
// the score history's and the journal's (kJournalFamily, gamedata/journal.h).
inline constexpr std::string_view kHistoryFamily = "KVHIST.";

enum class FileKind {
    kRecords,
    kSettings,
    kReplaced,
    kAppended,
    kQueue,
    kPlaying,
    kLists,
    kJournal,
    kLeague
};

// The runs whose snapshot may keep a file by a hard link: those that always replace it whole
// and never append to it (a link the run did not replace after all is made a copy at the
// flush).
enum LinkedBy : unsigned { kLinkedByNone = 0, kLinkedByNight = 1, kLinkedBySave = 2 };

// One file of the catalogue by its fixed name.
struct CatalogueFile {
    const char* name;
    FileKind kind;
    unsigned linked_by = kLinkedByNone;
};

// The files of fixed names, in the order a snapshot takes them; after them come every slot's
// N.ASC, N.ANS and N.TRT (slot by slot), KVHIST.* and the score bulletin.
inline constexpr std::array<CatalogueFile, 23> kCatalogue = {{
    {kPlayerFile, FileKind::kRecords, kLinkedByNight | kLinkedBySave},
    {kGameFile, FileKind::kRecords, kLinkedByNight | kLinkedBySave},
    {kConfigFile, FileKind::kSettings, kLinkedBySave},
    {kTreatyFile, FileKind::kRecords, kLinkedByNight | kLinkedBySave},
    {kLottoPoolFile, FileKind::kRecords, kLinkedBySave},
    {kTodayNewsAsc, FileKind::kAppended},
    {kTodayNewsAns, FileKind::kAppended},
    {kYesterdayNewsAsc, FileKind::kReplaced},
    {kYesterdayNewsAns, FileKind::kReplaced},
    {kTraceFile, FileKind::kReplaced},
    {kCovertQueueFile, FileKind::kQueue},
    {kPick8File, FileKind::kQueue},
    {kJackpotFile, FileKind::kQueue},
    {kLastScoresAsc, FileKind::kLists},
    {kLastScoresAns, FileKind::kLists},
    {kTopAsc, FileKind::kLists},
    {kTopAns, FileKind::kLists},
    {kGalaxyFile, FileKind::kLists},
    {kSabotageRecordFile, FileKind::kLists},
    {kJournalFile, FileKind::kJournal},
    {kSetAsideJournalFile, FileKind::kJournal},
    {kLeagueBulletinAsc, FileKind::kLeague},
    {kLeagueBulletinAns, FileKind::kLeague},
}};

// The folders of the game's own: nothing in them is written but by their runs.
inline constexpr std::array<const char*, 2> kGameFolders = {kBackupFolder, kLeagueFolder};

// Whether a file of this kind is one of the game's files proper (kept by a snapshot).
bool held_by_snapshot(FileKind kind);

// The kind of a slot's file by its extension (".ASC", ".ANS", ".TRT").
FileKind slot_file_kind(std::string_view extension);
inline constexpr std::array<const char*, 3> kSlotExtensions = {".ASC", ".ANS", ".TRT"};

// The family a name of the game's folder belongs to (KVHIST.*: appended; KVUNDO.*: journal),
// without regard to case; none for any other name.
std::optional<FileKind> family_of(std::string_view name);

// The files of fixed names that `run`'s snapshot may keep by a hard link.
std::vector<std::string_view> linked_files(LinkedBy run);

// Every slot's message twins, N.ASC and N.ANS: the files the night appends to and never
// replaces.
std::vector<std::string> message_twins();

// Every name of the catalogue, whatever its kind and whether the file is there or not: the
// fixed names, every slot's files, KVHIST.CSV and KVHIST.OLD, and the score bulletin's twins
// under `score_path`. The families' other names and the game's folders are not listed
// (family_of, kGameFolders).
std::vector<std::string> catalogue_names(std::string_view score_path);

// One file of the game: its name as the game directory takes it, and where a snapshot holds it
// (the score bulletin, which may live in another folder, in BULLETIN/ under its own name).
inline constexpr std::string_view kBulletinFolder = "BULLETIN";
struct GameFile {
    std::string name;
    std::string stored;
};

// Every file of the game proper that the game in `dir` may have, there or not, in the
// catalogue's order: KVHIST.* as `dir` holds them, the score bulletin where `settings`' GAME.CFG
// puts it (none while it has no GAME.CFG or too few settings; a GAME.CFG that cannot be read
// is its RunError).
std::vector<GameFile> possible_game_files(const GameDir& dir, const GameDir& settings);

// The files of `possible` that `is_file` finds where `where` says, each file once (by
// file_key); a name no file can have (a NUL byte in a score path) is left out.
std::vector<GameFile> existing_files(
    std::vector<GameFile> possible,
    const std::function<std::filesystem::path(const GameFile&)>& where,
    const std::function<bool(const std::filesystem::path&)>& is_file);

// The files of the game that are there: the record files, GAME.CFG, the news, every slot's
// message twins and .TRT file, the queues and tickets, TEST, the playing program's lists, the
// score bulletin (where GAME.CFG puts it) and KVHIST.*.
std::vector<GameFile> game_files(const GameDir& dir);
// The same with the score bulletin where the GAME.CFG of `settings` (a snapshot's) puts it.
std::vector<GameFile> game_files(const GameDir& dir, const GameDir& settings);

// The game's names that a run reads or writes (those of game_files, there or not, but the
// playing program's lists, which the snapshot leaves out when they are no file) that hold
// neither a regular file nor a folder: a FIFO, a device or a socket, or a link to one. Each is
// the error a run meets on it (the same number as a folder where a file must be), naming it.
// No program opens one (a FIFO would hold the run and the game's lock for ever, a device give
// bytes without end): a run that changes the game stops on the first before its first change
// (require_regular_files).
struct IrregularFile {
    std::string name;
    RunError error;
};
std::vector<IrregularFile> irregular_game_files(const GameDir& dir);
void require_regular_files(const GameDir& dir);

}  // namespace kv
