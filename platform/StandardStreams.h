#pragma once

// A program started with its standard input, output or error closed (a scheduler's job,
// "kohaul <&- >&- 2>&-") would hand those numbers to the next files and sockets it opens,
// and a line meant for standard error would land in one of them.
namespace platform {

// First thing in main: each of the three that is closed is opened on /dev/null.
void KeepStandardStreamsOpen();

}  // namespace platform
