/*
 * Moves a logger's e-mail list between its file and in-memory tables. LoadEmailList fills
 * CurrentVeloMiner's row of EmailAddr together with ScheduleDescriptions and KeptAddresses; the
 * editor then works on ListOwner's row through StoreSchedule and ClearList, and SaveEmailList
 * writes that row back. Descriptions and kept addresses are held once, not per logger, so a load
 * between editing and saving replaces what the save writes for them.
 */
#include "library/modEmailList.h"

#include "library/Series.h"
#include "library/modFoundIni.h"
#include "library/modOptions.h"
#include "platform/Dialogs.h"
#include "platform/TextFile.h"

namespace modEmailList {

using modVeloMinerSettings::kSlots;

modVeloMinerSettings::PerSlot<LoggerAddresses> EmailAddr;
tables::Table<QString, 13> ScheduleDescriptions;
tables::Table<QStringList, 13> KeptAddresses;
int MaxEmails = 20;
QString EmailScheduleLetters;
int ListOwner = 0;
QString ListType;

void Reset() {
    EmailAddr.fill(LoggerAddresses{});
    ScheduleDescriptions.fill(QString());
    KeptAddresses.fill(QStringList());
    MaxEmails = 20;
    EmailScheduleLetters.clear();
    ListOwner = 0;
    ListType.clear();
}

namespace {

// A value goes into the file as one line.
QString OneLine(QString value) {
    value.remove(QLatin1Char('\r'));
    value.remove(QLatin1Char('\n'));
    return value;
}

}  // namespace

// '0' gives 0 and 'A' to 'K' give 1 to 11 ('C' gives 3); any other character, lower case included,
// gives -1, and the reader skips that line.
int EmailScheduleIndex(QChar character, bool jobSeries) {
    if (character == QLatin1Char('0')) return 0;
    if (character >= QLatin1Char('A') && character <= QLatin1Char('K')) return character.unicode() - 'A' + 1;
    if (character == QLatin1Char('X')) return jobSeries ? 12 : 5;
    return -1;
}

void LoadEmailList(const QString& loggerKey) {
    // Every logger's addresses are emptied, not only the row about to be read, so after a load
    // only CurrentVeloMiner's row holds addresses.
    for (LoggerAddresses& logger : EmailAddr)
        for (ScheduleAddresses& schedule : logger)
            schedule.fill(QString());
    ScheduleDescriptions.fill(QString());
    KeptAddresses.fill(QStringList());

    const QString path = modFoundIni::EmailListPath(loggerKey);
    if (path.isEmpty()) return;
    if (platform::NothingAt(path)) {
        modOptions::WriteSettingsFile(path, {});
        return;
    }
    QString error;
    const auto lines = platform::ReadTextLines(path, &error);
    if (!lines) {
        modOptions::ReportUnreadable(QStringLiteral("The e-mail list "), path, error,
                                     QStringLiteral("the veloMiner's e-mail addresses are not shown"));
        return;
    }

    // The row filled is CurrentVeloMiner's, whichever logger the key names; with no valid slot,
    // every address goes to KeptAddresses.
    const int slot = modVeloMinerSettings::CurrentVeloMiner;
    const bool jobSeries =
        modVeloMinerSettings::IsSlot(slot) && series::IsJobSeries(modVeloMinerSettings::Model[slot]);
    tables::Table<int, 13> counters;
    for (const QString& line : *lines) {
        // A line shorter than two characters, or whose second character is neither ";" nor ":", is
        // dropped.
        if (line.size() < 2) continue;
        const int index = EmailScheduleIndex(line[0], jobSeries);
        if (index < 0) continue;
        const QString value = line.mid(2);
        if (line[1] == QLatin1Char(';')) {
            ScheduleDescriptions[index] = value;
        } else if (line[1] == QLatin1Char(':')) {
            // Each schedule counts its own address lines; once the count reaches MaxEmails or
            // kAddressSlots, the rest are kept aside in file order and written back unchanged.
            const int k = ++counters[index];
            if (k < MaxEmails && k < kAddressSlots && modVeloMinerSettings::IsSlot(slot))
                EmailAddr[slot][index][k] = value;
            else
                KeptAddresses[index] += value;
        }
    }
}

void ClearList() {
    if (modVeloMinerSettings::IsSlot(ListOwner))
        for (ScheduleAddresses& schedule : EmailAddr[ListOwner])
            schedule.fill(QString());
    ScheduleDescriptions.fill(QString());
    KeptAddresses.fill(QStringList());
}

QString AddressFault(const QString& address) {
    for (const QChar c : address)
        if (!kAddressChars.contains(c))
            return QStringLiteral("it holds \"") + c +
                   QStringLiteral("\", and an address holds only letters, digits and . @ _ - +");
    if (address.count(QLatin1Char('@')) != 1) return QStringLiteral("an address holds exactly one \"@\"");
    return QString();
}

QString StoreSchedule(int index, const QString& addresses, const QString& description, const QString& shown) {
    // Only indexes 0 to 12 with a valid ListOwner are stored; otherwise nothing is stored and the
    // result is empty.
    if (!modVeloMinerSettings::IsSlot(ListOwner) || index < 0 || index >= kScheduleRows - 1) return QString();
    QStringList lines = addresses.split(QStringLiteral("\r\n"));
    // Splitting "a\r\nb\r\n" gives "a", "b" and an empty last piece, which is dropped here; an
    // empty box leaves no lines.
    if (lines.constLast().isEmpty()) lines.removeLast();  // the break after the last line

    // A line as a message names it: its number, the schedule and its text (a long one cut short).
    const auto named = [&](const QString& word, qsizetype i) {
        const QString text = lines[i].size() > 60 ? lines[i].left(57) + QStringLiteral("...") : lines[i];
        return word + QLatin1Char(' ') + QString::number(i + 1) + QStringLiteral(" of the list for ") +
               shown + QStringLiteral(" (\"") + text + QStringLiteral("\")");
    };
    // The lines the slots take whole: at most MaxEmails - 1 of them, within the characters.
    const qsizetype slots = std::min<qsizetype>(MaxEmails - 1, kAddressSlots - 1);
    qsizetype taken = 0;
    qsizetype used = 0;
    while (taken < lines.size() && taken < slots && used + lines[taken].size() <= kMaxListText) {
        // Each taken line also counts its CR LF, and a line is taken only while its own length
        // fits: with 4990 used, a 10-character line is taken and used becomes 5002, so no later
        // line fits.
        used += lines[taken].size() + 2;
        ++taken;
    }
    for (qsizetype i = taken; i < lines.size(); ++i) {
        if (lines[i].isEmpty()) continue;  // nothing is lost with an empty line
        // taken equal to slots means the line count stopped the loop; otherwise the characters
        // did, and the message names that limit.
        const QString limit =
            taken == slots
                ? QStringLiteral(
                      "A schedule keeps at most %1 lines of addresses, an empty "
                      "line counting as one")
                      .arg(slots)
                : QStringLiteral("The addresses of a schedule fill at most %1 characters").arg(kMaxListText);
        return limit + QStringLiteral(", so ") + named(QStringLiteral("line"), i) +
               QStringLiteral(" would be lost. Nothing was stored: shorten the list first");
    }
    // Addresses are checked only after the size check, so an overlong list is reported before any
    // bad address; empty lines are never checked.
    for (qsizetype i = 0; i < taken; ++i) {
        if (lines[i].isEmpty()) continue;
        const QString fault = AddressFault(lines[i]);
        if (!fault.isEmpty())
            return named(QStringLiteral("Line"), i) + QStringLiteral(" is not an e-mail address: ") + fault;
    }
    if (description.contains(QLatin1Char('\r')) || description.contains(QLatin1Char('\n')))
        return QStringLiteral("The description of ") + shown + QStringLiteral(" must be one line");

    ScheduleAddresses& row = EmailAddr[ListOwner][static_cast<size_t>(index)];
    // The row is cleared first, so slots past the new line count lose what an earlier, longer list
    // held; slot 0 stays empty.
    row.fill(QString());
    for (qsizetype i = 0; i < taken; ++i)
        row[static_cast<size_t>(i + 1)] = lines[i];
    ScheduleDescriptions[index] = description;
    return QString();
}

bool SaveEmailList() {
    if (!modVeloMinerSettings::IsSlot(ListOwner)) return false;
    // Only a key of "::" and digits names a file; any other key writes nothing.
    const QString key = modVeloMinerSettings::LoggerKey[ListOwner];
    const QString path = modFoundIni::EmailListPath(key);
    if (path.isEmpty()) {
        namespace dlg = platform::Dialogs;
        dlg::MsgBox(QStringLiteral("The e-mail list was not saved: the veloMiner's key \"") + key +
                        QStringLiteral("\" names no list file, as it is not \"::\" followed by digits.     "),
                    dlg::vbOKOnly | dlg::vbExclamation, QStringLiteral(" veloMiner KoHaul"));
        return false;
    }
    // The series of the list's own logger decides which character each index gets.
    const bool jobSeries = series::IsJobSeries(modVeloMinerSettings::Model[ListOwner]);
    EmailScheduleLetters = jobSeries ? QStringLiteral("0ABCDEFGHIJKX") : QStringLiteral("0ABCDX");
    // An older logger's list read with F to K keeps them under their own letters.
    const QString letters =
        jobSeries ? EmailScheduleLetters : EmailScheduleLetters + QStringLiteral("FGHIJK");

    QStringList lines;
    // All descriptions are written first, then the addresses schedule by schedule; a description
    // that OneLine leaves empty is left out.
    for (int i = 0; i < letters.size(); ++i) {
        const QString description = OneLine(ScheduleDescriptions[i]);
        if (!description.isEmpty()) lines << letters[i] + QLatin1Char(';') + description;
    }
    for (int i = 0; i < letters.size(); ++i) {
        QStringList addresses;
        // Shown slots come before the kept addresses; empty slots, including the empty lines
        // StoreSchedule kept, are not written, so they close up at the next load.
        for (int k = 1; k < MaxEmails && k < kAddressSlots; ++k)
            addresses += EmailAddr[ListOwner][i][k];
        addresses += KeptAddresses[i];
        for (const QString& address : std::as_const(addresses))
            if (!OneLine(address).isEmpty()) lines << letters[i] + QLatin1Char(':') + OneLine(address);
    }
    return modOptions::WriteSettingsFile(path, lines);
}

}  // namespace modEmailList
