#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <functional>

// How the logger reads a command line and finds the code that answers it.
//
// A line is: an optional leading "Q" (stop whatever runs), switches ("/H/r/M/U/N"),
// settings ("P39=0"), a command word ("TEST0", "STATUS1") and the word's arguments,
// separated by blanks. "Q" with no word of its own counts as the word "Q".
namespace sim {

struct CommandLine {
    QByteArray text;  // the line as received, without CR and LF
    bool quit = false;
    QByteArray switches;
    QList<QByteArray> settings;
    QByteArray word;  // upper case; empty for a line of switches only
    QList<QByteArray> args;

    static CommandLine parse(const QByteArray& line);
};

class LoggerSim;
using CommandHandler = std::function<void(LoggerSim& logger, const CommandLine& cmd)>;

// Whether a command is obeyed while the logger is locked by its password. Anything
// else a locked logger receives counts as a wrong password.
enum class Access { Always, Unlocked };

class CommandTable {
public:
    struct Entry {
        Access access = Access::Unlocked;
        CommandHandler handler;
    };

    // A command named by its word, however it is prefixed ("TEST0", "/H TEST0" and
    // "Q TEST0" all reach "TEST0"). Letter case of the word is ignored.
    void addWord(const QByteArray& word, Access access, CommandHandler handler);
    // A line that must match exactly, such as the switch-only "/h/U/N". Exact lines
    // are looked up before words.
    void addLine(const QByteArray& line, Access access, CommandHandler handler);
    // The entry that takes the line, or nullptr.
    const Entry* find(const CommandLine& cmd) const;

private:
    QHash<QByteArray, Entry> words_;
    QHash<QByteArray, Entry> lines_;
};

// Each group of commands registers itself here; the logger calls them all when it
// is made. A new group is a new source file with its own Register function, added
// to RegisterAllCommands.
void RegisterIdentificationCommands(CommandTable& table);
void RegisterLogonCommands(CommandTable& table);
void RegisterJobCommands(CommandTable& table);
void RegisterDataCommands(CommandTable& table);
void RegisterProgramCommands(CommandTable& table);  // programs to memory and card, stored data
void RegisterDeleteCommands(CommandTable& table);   // deleting programs and card programs
void RegisterFlashCommands(CommandTable& table);    // bootstrap, flash erase and download
void RegisterAllCommands(CommandTable& table);

}  // namespace sim
