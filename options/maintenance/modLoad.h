#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "library/SlotTable.h"

// Loading a logger: programs to its memory or memory card, the stored-data check and the
// card search, deleting programs, jobs and card programs, and the flash chain (erase,
// preparation of the program into S-records, download). Every operation works on
// CurrentVeloMiner over the link its caller opened (the logger window's load buttons).
namespace modLoad {

// ---- Shared state ----
extern QString ProgramFile;       // the program file being sent (chosen, from the command line, or "temp")
extern QString ProgramFileTitle;  // the chosen file's path as the chooser returned it
extern bool CardMode;             // the program goes to the memory card
extern bool FlashMode;            // the flash chain runs (the chooser's title says so)
extern int FlashCharCount;        // characters kept by the cleaning of the flash program
extern bool ClearingPrograms;     // the program clear runs: warnings use the "delete" wording
extern bool ProgramSent;          // the last program sent to memory or card reached the logger whole
// The logger's memory card answered the last card search, per slot (0 to 50).
extern tables::Table<bool, 51> CardPresent;

// ---- Programs to memory and card, stored-data check, card search ----
void SendProgramToLogger();
void SendProgramToCard();
void ChooseProgramFile();
// The chosen program (ProgramFile, double quotes removed) whole, read before the logger hears
// anything (platform::ReadWholeFile: another user's link at its name or on the way refused, a
// bound on its size, never a pipe) and held: what is sent is what was read. A file that
// cannot be read, or holds no program line, is refused in boxes of that title: nullopt.
std::optional<QByteArray> ReadProgramFile(const QString& title);
// Sends the program (ProgramFile as read whole before the connection) over the open link.
void SendProgramFile(const QByteArray& program);
// True when the caller may go on (no stored data, or the user agreed and it was erased).
bool CheckForStoredData();
// The box that refuses a program file without a program line (programload::HoldsProgramLine):
// sent, it would only erase what the logger runs. `note`, when given, says why none is left.
void RefuseProgramWithoutLines(const QString& path, const QString& title, const QString& note = QString());
void SearchForMemoryCard();

// ---- Deleting programs, jobs and card programs ----
void DeleteProgramsOrJob();
void DeleteCardPrograms();

// ---- Flash: erase, preparation, download ----
void ClearFlash();
void SendFlashProgram();
// The flash download over the open link: a job-based logger gets the program (the chosen file
// as read before the connection, ReadProgramFile) as it is; an older-series logger the
// S-records the preparation made of it in the chain's work folder.
void SendProgramToFlash(const QByteArray& program);

// Every variable of the module back to its start value.
void Reset();

// ---- flashprep: preparation of the flash program (older series) ----
// Chooses the program, connects, and for an older-series logger turns the program into
// "temp.sre" in the chain's work folder, a folder of the user's alone; then the flash download.
void PrepareFlashProgram();
// Cleans the work folder's "temp" in place and sets FlashCharCount; then ProgramFile is "temp".
// False when it failed (reported; ProgramFile unchanged).
[[nodiscard]] bool CleanProgramFile();
// Whether FlashCharCount fits the flash; reports when it does not.
[[nodiscard]] bool CheckFlashProgramSize();
// Each runs one converter in the chain's work folder and waits for its end; false when it
// failed (reported).
[[nodiscard]] bool RunImageBuild();
[[nodiscard]] bool RunObjcopy();
[[nodiscard]] bool RunSrecAlign();
// How long a converter may run before it is stopped (a time-out, scaled as every one).
constexpr double kConverterTimeoutMs = 60000;

}  // namespace modLoad
