// The unload utility's reading of an e-mail list as a small command, so that the list
// editor's tests check what it writes against what kohaul reads (the two programs are
// never linked into one binary):
//
//     emaillist-reader <install folder> <logger key> <model>
//
// Prints, in UTF-8, "D<index>=<text>" for each description read, then "<address>:<schedule
// characters>" for each address entry, in kohaul's order.

#include <QCoreApplication>
#include <QTextStream>

#include "unload/delivery/modSMTP.h"
#include "unload/support/modAppPath.h"
#include "unload/support/modVeloMinerSettings.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        QTextStream(stderr) << "usage: emaillist-reader <install folder> <logger key> <model>\n";
        return 2;
    }
    namespace vms = modVeloMinerSettings;
    constexpr int kSlot = 1;
    modAppPath::AppPath = args[1];
    vms::LoggerKey[kSlot] = args[2];
    vms::Model[kSlot] = args[3];
    vms::CurrentVeloMiner = kSlot;
    modSMTP::LoadEmailList(args[2]);

    QTextStream out(stdout);
    out.setEncoding(QStringConverter::Utf8);
    for (int i = 0; i < static_cast<int>(modSMTP::ScheduleDescriptions.size()); ++i)
        if (!modSMTP::ScheduleDescriptions[i].isEmpty())
            out << 'D' << i << '=' << modSMTP::ScheduleDescriptions[i] << '\n';
    for (int k = 1; k <= modSMTP::kMaxEmailEntries; ++k) {
        const modSMTP::EmailEntry& entry = modSMTP::EmailEntries[k];
        if (!entry.isEmpty()) out << entry.address << ':' << entry.schedules << '\n';
    }
    return 0;
}
