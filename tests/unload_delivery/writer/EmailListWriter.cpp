// The control panel's e-mail list writer as a small command, so that the unload
// utility's tests read lists written by the control panel's own code (the two programs
// are never linked into one binary):
//
//     emaillist-writer <install folder> <logger key> <model> [D<index>=<text>|A<index>=<address>]...
//
// D sets the description of a schedule index, A adds the next address of that index, as
// the list editor holds them; then the editor's Ok writes the file.

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>
#include <array>

#include "library/modAppPath.h"
#include "library/modEmailList.h"
#include "library/modFoundIni.h"
#include "library/modVeloMinerSettings.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream err(stderr);
    if (args.size() < 4) {
        err << "usage: emaillist-writer <install folder> <logger key> <model> [D<i>=text|A<i>=address]...\n";
        return 2;
    }
    namespace mv = modVeloMinerSettings;
    constexpr int kSlot = 1;
    modAppPath::SetAppPath(args[1]);
    mv::LoggerKey[kSlot] = args[2];
    mv::Model[kSlot] = args[3];
    mv::CurrentVeloMiner = kSlot;
    modEmailList::ListOwner = kSlot;

    static const QRegularExpression item(QStringLiteral("^([DA])(\\d{1,2})=(.*)$"),
                                         QRegularExpression::DotMatchesEverythingOption);
    std::array<int, modEmailList::kScheduleRows> next{};
    for (qsizetype i = 4; i < args.size(); ++i) {
        const auto m = item.match(args[i]);
        const int index = m.hasMatch() ? m.captured(2).toInt() : -1;
        if (index < 0 || index > 12) {
            err << "not an item: " << args[i] << "\n";
            return 2;
        }
        if (m.captured(1) == QLatin1String("D")) {
            modEmailList::ScheduleDescriptions[static_cast<size_t>(index)] = m.captured(3);
        } else {
            const int slot = ++next[static_cast<size_t>(index)];
            if (slot >= modEmailList::kAddressSlots) {
                err << "too many addresses for index " << index << "\n";
                return 2;
            }
            modEmailList::EmailAddr[kSlot][static_cast<size_t>(index)][static_cast<size_t>(slot)] =
                m.captured(3);
        }
    }
    if (!modEmailList::SaveEmailList()) {
        err << "nothing written\n";
        return 1;
    }
    const QString path = modFoundIni::EmailListPath(args[2]);
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        err << "nothing written\n";
        return 1;
    }
    return 0;
}
