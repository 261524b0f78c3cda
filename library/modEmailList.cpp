#include "library/modEmailList.h"

#include <QFileInfo>

#include "library/Series.h"
#include "library/modFoundIni.h"
#include "library/modOptions.h"
#include "platform/TextFile.h"

namespace modEmailList {

using modVeloMinerSettings::kSlots;

modVeloMinerSettings::PerSlot<LoggerAddresses> EmailAddr;
tables::Table<QString, 13> ScheduleDescriptions;
int MaxEmails = 20;
QString EmailScheduleLetters;
int ListOwner = 0;

void Reset() {
    EmailAddr.fill(LoggerAddresses{});
    ScheduleDescriptions.fill(QString());
    MaxEmails = 20;
    EmailScheduleLetters.clear();
    ListOwner = 0;
}

namespace {

// A value goes into the file as one line.
QString OneLine(QString value) {
    value.remove(QLatin1Char('\r'));
    value.remove(QLatin1Char('\n'));
    return value;
}

}  // namespace

int EmailScheduleIndex(QChar character, bool jobSeries) {
    if (character == QLatin1Char('0')) return 0;
    if (character >= QLatin1Char('A') && character <= QLatin1Char('K')) return character.unicode() - 'A' + 1;
    if (character == QLatin1Char('X')) return jobSeries ? 12 : 5;
    return -1;
}

void LoadEmailList(const QString& loggerKey) {
    for (LoggerAddresses& logger : EmailAddr)
        for (ScheduleAddresses& schedule : logger)
            schedule.fill(QString());
    ScheduleDescriptions.fill(QString());

    const QString path = modFoundIni::EmailListPath(loggerKey);
    if (path.isEmpty()) return;
    if (!QFileInfo::exists(path)) {
        modOptions::WriteSettingsFile(path, {});
        return;
    }
    const auto lines = platform::ReadTextLines(path);
    if (!lines) return;

    const int slot = modVeloMinerSettings::CurrentVeloMiner;
    const bool jobSeries =
        modVeloMinerSettings::IsSlot(slot) && series::IsJobSeries(modVeloMinerSettings::Model[slot]);
    tables::Table<int, 13> counters;
    for (const QString& line : *lines) {
        if (line.size() < 2) continue;
        const int index = EmailScheduleIndex(line[0], jobSeries);
        if (index < 0) continue;
        const QString value = line.mid(2);
        if (line[1] == QLatin1Char(';')) {
            ScheduleDescriptions[index] = value;
        } else if (line[1] == QLatin1Char(':')) {
            const int k = ++counters[index];
            if (k <= MaxEmails && k < kAddressSlots && modVeloMinerSettings::IsSlot(slot))
                EmailAddr[slot][index][k] = value;
        }
    }
}

void SaveEmailList() {
    if (!modVeloMinerSettings::IsSlot(ListOwner)) return;
    // Only a key of "::" and digits names a file; any other key writes nothing.
    const QString path = modFoundIni::EmailListPath(modVeloMinerSettings::LoggerKey[ListOwner]);
    if (path.isEmpty()) return;
    // The series of the list's own logger decides which character each index gets.
    const bool jobSeries = series::IsJobSeries(modVeloMinerSettings::Model[ListOwner]);
    EmailScheduleLetters = jobSeries ? QStringLiteral("0ABCDEFGHIJKX") : QStringLiteral("0ABCDX");

    QStringList lines;
    for (int i = 0; i < EmailScheduleLetters.size(); ++i) {
        const QString description = OneLine(ScheduleDescriptions[i]);
        if (!description.isEmpty()) lines << EmailScheduleLetters[i] + QLatin1Char(';') + description;
    }
    for (int i = 0; i < EmailScheduleLetters.size(); ++i) {
        for (int k = 1; k < MaxEmails && k < kAddressSlots; ++k) {
            const QString address = OneLine(EmailAddr[ListOwner][i][k]);
            if (!address.isEmpty()) lines << EmailScheduleLetters[i] + QLatin1Char(':') + address;
        }
    }
    modOptions::WriteSettingsFile(path, lines);
}

}  // namespace modEmailList
