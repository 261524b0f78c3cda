// The flash side of both series: the older series' bootstrap loader (flash erase, S-record
// download, reset) and the job-based series' job files with the reset settings that put a
// job into flash ("DELONRESET", "DELFLASHONRESET", "RUNJOBONRESET", "FLASHONRESET",
// "SINGLEPUSH").

#include "tests/sim/CommandTable.h"
#include "tests/sim/FlashState.h"
#include "tests/sim/LoggerSim.h"

namespace sim {
namespace {

const QByteArray kBootstrapLine = QByteArray(1, '\x1a') + "BOOTSTRAP";

// The name between the first two double quotes of the text; empty without them.
QString QuotedName(const QByteArray& text) {
    const qsizetype open = text.indexOf('"');
    const qsizetype close = open < 0 ? -1 : text.indexOf('"', open + 1);
    return close < 0 ? QString() : QString::fromLatin1(text.mid(open + 1, close - open - 1));
}

// The whole number the firmware version begins with; -1 when it begins with no digit.
int FirmwareMajor(const Scenario& s) {
    const QString version = s.firmwareVersion();
    qsizetype digits = 0;
    while (digits < version.size() && version.at(digits).isDigit())
        ++digits;
    return digits == 0 ? -1 : version.left(digits).toInt();
}

// The reset of an older-series logger: its banner, then "Done.". A logger whose reset
// fails says nothing.
void Reset(LoggerSim& logger) {
    FlashState& flash = logger.flash();
    flash.bootstrap = false;
    if (logger.scenario().resetFails) return;
    ++flash.resets;
    logger.reply("\r\nVelominer " + logger.scenario().model.toLatin1() + "\r\nDone.\r\n");
}

// Every line the bootstrap loader hears.
void BootstrapLine(LoggerSim& logger, const QByteArray& line) {
    FlashState& flash = logger.flash();
    if (line == "EF 60000,1") {
        if (logger.scenario().flashEraseFails) {
            logger.reply("Erasing FLASH memory\r\nErase failed\r\n");
            return;
        }
        ++flash.erases;
        flash.srecords.clear();
        logger.reply("Erasing FLASH memory\r\nErase successful\r\n");
    } else if (line == "J") {
        Reset(logger);
    } else if (line.size() >= 2 && line.at(0) == 'S' && line.at(1) >= '0' && line.at(1) <= '9') {
        flash.srecords << line;
        if (flash.srecords.size() == logger.scenario().bootstrapDropAfter) logger.dropLink();
    }
}

// A job file: its BEGIN"NAME" line opens it, its END line closes it.
void JobFileLine(LoggerSim& logger, const QByteArray& line) {
    QList<JobFile>& files = logger.flash().jobFiles;
    const bool open = !files.isEmpty() && !files.last().complete;
    if (!open) {
        if (!line.startsWith("BEGIN\"")) return;
        files.append(JobFile{QuotedName(line), {}, false});
    }
    JobFile& file = files.last();
    file.lines << line;
    if (line.trimmed() == "END") file.complete = true;
}

void Bootstrap(LoggerSim& logger, const CommandLine&) {
    const Scenario& s = logger.scenario();
    if (s.jobBased() || s.bootstrapFails) return;
    logger.flash().bootstrap = true;
    logger.reply("Bootstrap mode\r\nReady\r\n");
}

void ResetCommand(LoggerSim& logger, const CommandLine&) {
    if (!logger.scenario().jobBased()) Reset(logger);
}

// A job-based reset setting: taken and confirmed with the command's own word.
CommandHandler JobSetting(const QByteArray& word, bool FlashState::*setting) {
    return [word, setting](LoggerSim& logger, const CommandLine&) {
        if (!logger.scenario().jobBased()) return;
        logger.flash().*setting = true;
        logger.reply(word + " set\r\n");
    };
}

void DelFlashOnReset(LoggerSim& logger, const CommandLine& cmd) {
    if (logger.scenario().jobBased() && logger.scenario().flashEraseFails) {
        logger.reply("Flash not cleared - flash error\r\n");
        return;
    }
    JobSetting("DELFLASHONRESET", &FlashState::delFlashOnReset)(logger, cmd);
}

// The job must be one the logger holds or a job file it received whole.
void RunJobOnReset(LoggerSim& logger, const CommandLine& cmd) {
    if (!logger.scenario().jobBased()) return;
    const QString name = QuotedName(cmd.text);
    bool known = !name.isEmpty() && logger.jobStore().find(name);
    for (const JobFile& file : logger.flash().jobFiles)
        known = known || (file.complete && file.name == name && !name.isEmpty());
    if (!known) {
        logger.reply("Job " + name.toLatin1() + " not found\r\n");
        return;
    }
    logger.flash().runJobOnReset = name;
    logger.reply("RUNJOBONRESET \"" + name.toLatin1() + "\" set\r\n");
}

// Only firmware up to version 4 knows the command; later versions put a job into flash
// by themselves and do not answer it.
void FlashOnReset(LoggerSim& logger, const CommandLine& cmd) {
    const int major = FirmwareMajor(logger.scenario());
    if (major < 0 || major > 4) return;
    JobSetting("FLASHONRESET", &FlashState::flashOnReset)(logger, cmd);
}

void SinglePush(LoggerSim& logger, const CommandLine&) {
    if (logger.scenario().jobBased()) ++logger.flash().singlePushes;
}

}  // namespace

bool TakeFlashLine(LoggerSim& logger, const QByteArray& line) {
    if (logger.flash().bootstrap) {
        BootstrapLine(logger, line);
        return true;
    }
    if (logger.scenario().jobBased()) JobFileLine(logger, line);
    return false;
}

void RegisterFlashCommands(CommandTable& table) {
    table.addLine(kBootstrapLine, Access::Unlocked, Bootstrap);
    table.addWord("J", Access::Unlocked, ResetCommand);
    table.addWord("DELONRESET", Access::Unlocked, JobSetting("DELONRESET", &FlashState::delOnReset));
    table.addWord("DELFLASHONRESET", Access::Unlocked, DelFlashOnReset);
    table.addWord("RUNJOBONRESET", Access::Unlocked, RunJobOnReset);
    table.addWord("FLASHONRESET", Access::Unlocked, FlashOnReset);
    table.addWord("SINGLEPUSH", Access::Unlocked, SinglePush);
}

}  // namespace sim
