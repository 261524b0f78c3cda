#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// What the flash side of a logger has heard and holds.
//
// Older series: Ctrl-Z and "BOOTSTRAP" start the bootstrap loader, which takes every line
// from then on: "EF 60000,1" erases the program area, S-record lines are kept, "J" resets
// the logger into its normal mode. Job-based series: a job file (from its BEGIN"NAME" line
// to its END line) is kept as it arrives, and the reset settings are remembered.
namespace sim {

class LoggerSim;

struct JobFile {
    QString name;             // from its BEGIN"NAME" line
    QList<QByteArray> lines;  // every line from BEGIN to END, empty ones included
    bool complete = false;    // its END line came
};

struct FlashState {
    // Older series.
    bool bootstrap = false;      // the bootstrap loader has the line
    int erases = 0;              // erases of the program area that worked
    QList<QByteArray> srecords;  // S-record lines received since the last erase
    int resets = 0;              // resets obeyed ("J")
    // Job-based series.
    QList<JobFile> jobFiles;  // in the order received; the last may still be coming
    bool delOnReset = false;
    bool delFlashOnReset = false;
    QString runJobOnReset;  // the job named by the last RUNJOBONRESET that was taken
    bool flashOnReset = false;
    int singlePushes = 0;
};

// Offers a received line (an empty one too) to the flash side before the command table.
// True when the line was taken (the bootstrap loader takes every line); the lines of a job
// file are kept and still go on to the table.
bool TakeFlashLine(LoggerSim& logger, const QByteArray& line);

}  // namespace sim
