/*
 * Splits a received line into its parts and finds the table entry that answers it. parse takes the
 * parts in a fixed order: a leading "Q", then "/" switches, then "=" settings, then the word and
 * its arguments. find tries the exact raw line before the upper-cased word. RegisterAllCommands
 * fills one table from every command group.
 */
#include "tests/sim/CommandTable.h"

namespace sim {

CommandLine CommandLine::parse(const QByteArray& line) {
    CommandLine cmd;
    cmd.text = line;
    const QList<QByteArray> tokens = line.simplified().split(' ');
    qsizetype i = 0;
    // An empty line still splits into one empty token, so the emptiness test stops parsing there.
    auto more = [&] { return i < tokens.size() && !tokens[i].isEmpty(); };
    if (more() && tokens[i] == "Q") {
        cmd.quit = true;
        ++i;
    }
    while (more() && tokens[i].startsWith('/'))
        cmd.switches += tokens[i++];
    while (more() && tokens[i].contains('='))
        cmd.settings << tokens[i++];
    if (more()) {
        QByteArray word = tokens[i++];
        // An argument may follow its word directly, quoted or in brackets: DELJOB"NAME",
        // UA(12:00:00,05/05/2008).
        qsizetype split = 0;
        while (split < word.size() && word[split] != '"' && word[split] != '(')
            ++split;
        // split > 0 keeps a word that starts with a quote whole. In DELJOB"NAME", split is 6, so
        // the first argument is "NAME" with its quotes and the word is DELJOB.
        if (split > 0 && split < word.size()) {
            cmd.args << word.mid(split);
            word.truncate(split);
        }
        cmd.word = word.toUpper();
        while (i < tokens.size())
            cmd.args << tokens[i++];
    } else if (cmd.quit) {
        cmd.word = "Q";
    }
    return cmd;
}

void CommandTable::addWord(const QByteArray& word, Access access, CommandHandler handler) {
    words_.insert(word.toUpper(), Entry{access, std::move(handler)});
}

void CommandTable::addLine(const QByteArray& line, Access access, CommandHandler handler) {
    lines_.insert(line, Entry{access, std::move(handler)});
}

const CommandTable::Entry* CommandTable::find(const CommandLine& cmd) const {
    // Line keys are matched exactly, including case and spacing. Word keys are upper-cased when
    // added, which matches the upper-casing in parse.
    if (auto it = lines_.constFind(cmd.text); it != lines_.constEnd()) return &it.value();
    if (cmd.word.isEmpty()) return nullptr;
    if (auto it = words_.constFind(cmd.word); it != words_.constEnd()) return &it.value();
    return nullptr;
}

void RegisterAllCommands(CommandTable& table) {
    RegisterIdentificationCommands(table);
    RegisterLogonCommands(table);
    RegisterJobCommands(table);
    RegisterDataCommands(table);
    RegisterProgramCommands(table);
    RegisterDeleteCommands(table);
    RegisterFlashCommands(table);
}

}  // namespace sim
