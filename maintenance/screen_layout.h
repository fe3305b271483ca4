// The maintenance screen: where each line stands and the texts of its own that carry a
// version. Every row of the screen is named here, the phases' task lines in the order the
// driver calls them.
//
// The three texts are the screen's own and stay as they are when the program's version
// changes: --version, the package and the manual pages give the release (KV_VERSION).
#pragma once

#include <string_view>

#include "gamedata/numbers.h"

namespace kv::maint_screen {

// The two frames: the work area (its top edge holds the title) and the banner's box below it.
inline constexpr i16 kFrameLeft = 3;
inline constexpr i16 kFrameRight = 76;
inline constexpr i16 kWorkAreaTop = 2;
inline constexpr i16 kWorkAreaBottom = 18;
inline constexpr i16 kBannerTop = 20;
inline constexpr i16 kBannerBottom = 22;

inline constexpr i16 kTitleRow = kWorkAreaTop;
inline constexpr i16 kOpeningRow = 4;
inline constexpr i16 kNewsRolloverRow = 5;
inline constexpr i16 kNewPlanetsRow = 6;  // also writes TEST
inline constexpr i16 kDailyTurnsRow = 7;
inline constexpr i16 kCovertOperationsRow = 8;  // reads and empties SAB.DAT
inline constexpr i16 kBankRow = 9;
inline constexpr i16 kLotteryRow = 10;         // seeds the generator
inline constexpr i16 kComputerEmpireRow = 11;  // or the line saying it is not active
inline constexpr i16 kScoresRow = 12;
inline constexpr i16 kCompletedRow = 15;
// Below the completion line, inside the frame: what the start did about an interrupted night.
inline constexpr i16 kRecoveryRow = 17;
inline constexpr i16 kBannerRow = kBannerTop + 1;
inline constexpr i16 kLastRow = 25;

// Task lines and the lines below them start at this column; the title and the banner at
// kFrameTextColumn.
inline constexpr i16 kTaskColumn = 7;
inline constexpr i16 kFrameTextColumn = 5;

inline constexpr std::string_view kBannerText = "Korvane Version 0.095 Beta   ";
inline constexpr std::string_view kTitleText = " [ Korvane Maintenance v0.095 ] ";
inline constexpr std::string_view kCompletedText = "Korvane v0.095 Maintenance completed.";

}  // namespace kv::maint_screen
