#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

#include "tests/sim/Models.h"
#include "tests/sim/ScheduleData.h"

// What one simulated logger is and how it behaves. Read from a fixture file of
// "key = value" lines ("#" starts a comment line), or built in code by tests:
//
//     sim::Scenario s = sim::Scenario::forModel("VX722");
//     s.ident = ":526,5";
//     s.password = "secret";
//
// Empty texts mean "the model's default", so changing the model keeps the rest
// consistent.
namespace sim {

struct Scenario {
    QString model = QStringLiteral("VX422");
    // Older series: the identification code, e.g. ":526,5" (a VX722 with an EXU, series 2).
    QString ident;
    // Job-based: up to 9 characters ("2.01.0003"); older series: 4 characters ("1.23").
    QString firmware;
    // Job-based: the 6-character serial number.
    QString serial;
    // Every byte received is sent straight back.
    bool echo = false;
    // Nothing is ever answered (a dead or absent logger); bytes are still logged.
    bool silent = false;
    // Empty: the logger is not locked.
    QString password;
    // Pause before each answer, scaled by KOHAUL_TIME_SCALE.
    int replyDelayMs = 20;
    // The rate the logger listens at on a serial line; 0 answers at any rate.
    int baud = 9600;
    // File that receives a copy of every byte received; empty for none.
    QString logPath;
    // Job-based: the names of the logger's jobs, in the order it lists them.
    QStringList jobs;
    // Job-based: the records each job has logged ("job_records = ALPHA:120, BETA:5");
    // a job not named holds no data.
    QHash<QString, int> jobRecords;
    // Job-based: the job that runs; empty for none.
    QString currentJob;
    // Job-based: the job directory ("DIRJOB*") names each job in double quotes; off, bare.
    bool directoryQuotes = true;
    // Fault: the logger keeps the data it is told to delete.
    bool dataDeleteFails = false;
    // Fault: a run of attention characters draws a single "<<", so a probe of two gets
    // one prompt where a sound logger gives two.
    bool singlePrompt = false;
    // Fault: every CR and LF is left out of what the logger sends.
    bool noLineEnds = false;
    // A modem in front of the logger (logger-sim --modem): the result of a dial that is
    // not answered ("BUSY", "NO DIALTONE", "NO ANSWER", "NO CARRIER"); empty: answered.
    QString modemDialResult;
    // The modem's guard time around "+++" in ms (scaled); 0: the modem's own default.
    int modemGuardMs = 0;

    // Schedules, records, data faults (keys in ScheduleData.h).
    DataScenario data;

    // ---- delete: clearing an older-series logger's programs and its card's programs ----
    // Fault: the logger refuses to clear the programs in its memory ("CALARMS CSCANS").
    bool programClearFails = false;
    // Fault: the memory card refuses to clear its programs ("CPROG").
    bool cardClearFails = false;

    static Scenario forModel(const QString& model);
    // Parses fixture text. On a bad line the result is empty and error names the line.
    static std::optional<Scenario> parse(const QString& text, QString* error = nullptr);
    static std::optional<Scenario> load(const QString& path, QString* error = nullptr);

    // The model's entry; an unknown model (only possible for scenarios built in code)
    // plays a VX422.
    const ModelInfo& modelInfo() const;
    bool jobBased() const { return modelInfo().family == Family::JobBased; }
    QString identCode() const;
    QString firmwareVersion() const;
    QString serialNumber() const;

    // ---- flash ----
    // Fault: the older series' bootstrap loader does not start.
    bool bootstrapFails = false;
    // Fault: the flash erase fails (older series "EF 60000,1", job-based "DELFLASHONRESET").
    bool flashEraseFails = false;
    // Fault: an older-series logger does not answer its reset ("J").
    bool resetFails = false;
    // ---- program: programs to memory and card, stored data ----
    // Data of an earlier program is stored in the logger's memory, or on its card.
    bool storedData = false;
    bool cardData = false;
    // A memory card is plugged in.
    bool cardPresent = false;
    // Fault: program line n (the n-th non-empty line after "13SV", counted from 1) is
    // reported wrong, programErrorDelayMs after it arrived; 0 for no such line.
    int programErrorLine = 0;
    int programErrorDelayMs = 20;
    // The report; empty: "Velominer <model> E12 Syntax error" ("veloMiner" for the
    // job-based series).
    QString programErrorText;

    // ---- control panel dialogues: garbage on a line, links that drop mid-transfer ----
    // Fault: every byte received is answered with this many random bytes, whatever the
    // rate, and nothing is understood; 0 for none.
    int garbageBytes = 0;
    // The seed of those bytes, so a run can be repeated.
    int garbageSeed = 1;
    // Fault: the link drops once this many program lines have arrived (counted as for
    // programErrorLine); 0 never.
    int programDropAfter = 0;
    // Fault: the older series' bootstrap loader drops the link once this many S-records have
    // arrived; 0 never.
    int bootstrapDropAfter = 0;
};

}  // namespace sim
