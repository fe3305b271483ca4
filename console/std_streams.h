// The program's standard input, output and error, made safe before anything else runs.
#pragma once

namespace kv {

// Opens each of standard input, output and error that is closed (as an event scheduler may
// start a program) on the null device. Otherwise the next files opened would take their
// numbers, and a screen or a warning written to standard output or error would land in a
// game file. Call it first thing in main, before any file is opened. Returns false when a
// closed stream could not be opened; the program must then stop without opening a file.
[[nodiscard]] bool open_closed_standard_streams();

// Standard input, output and error carry bytes as they are: no line ending is translated (on
// Windows the C library would write "\n" as CR LF). Called in main right after the above.
void use_binary_standard_streams();

}  // namespace kv
