#pragma once

// What a scheduler's job meets on its standard streams: a stream closed ("kohaul <&- >&-
// 2>&-"), whose number the next file or socket opened would take, so that a line meant for
// standard error would land in it; or a pipe whose reader has gone (a mailer or a log
// program that ended), where the first line written would end the program (SIGPIPE).
namespace platform {

// First thing in main: each of the three that is closed is opened on /dev/null, and a write
// to a stream whose reader has gone fails instead of ending the program. The signal is
// caught, not ignored, so a program this one starts gets its default back.
void GuardStandardStreams();

}  // namespace platform
