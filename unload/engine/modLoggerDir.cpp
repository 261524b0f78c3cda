#include "unload/engine/modLoggerDir.h"

#include <QDir>
#include <QStringList>
#include <functional>

#include "unload/engine/frmSmart.h"
#include "unload/support/modAppPath.h"
#include "unload/support/modVeloMinerSettings.h"

namespace modLoggerDir {

namespace {

namespace vms = modVeloMinerSettings;

QString Digits(const QString& text) {
    QString digits;
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
    return digits;
}

// The folder of a TCP logger without a description: its host, "." as "_". Two loggers at
// one host are told apart where their folders would meet, like any others.
QString AddressFolder(const vms::LoggerPlace& place) {
    QString host = place.ipAddress;
    host.remove(QLatin1Char(' '));
    host.replace(QLatin1Char('.'), QLatin1Char('_'));
    return frmSmart::SafeDescription(host);
}

// Where the folders lie: below the logger's output base on the disk, or below the site
// folder on the FTP server, where a serial or dial-up logger's folder is "com" and its port.
enum class Side { Local, Remote };

// The folder by the logger's settings alone. A description with nothing a folder name may
// hold counts as none.
QString OwnFolder(const vms::LoggerPlace& place, const QString& base, Side side) {
    const QString description = frmSmart::SafeDescription(place.description);
    if (!description.isEmpty()) return base + description + QLatin1Char('/');
    const QString comPort = side == Side::Local ? QStringLiteral("ComPort") : QStringLiteral("com");
    const QString link = place.linkType == links::LinkType::Ethernet
                             ? AddressFolder(place)
                             : comPort + frmSmart::SafeDescription(place.port);
    const QString model = frmSmart::SafeDescription(place.model);
    return base + link + QLatin1Char('/') + (model.isEmpty() ? QString() : model + QLatin1Char('/'));
}

// The folder of the logger listed at `position`, given the folders of those before it.
QString UniqueFolder(const vms::LoggerPlace& place, const QString& base, Side side, int position,
                     const QStringList& taken) {
    auto isTaken = [&taken](const QString& folder) { return taken.contains(QDir::cleanPath(folder)); };
    QString folder = OwnFolder(place, base, side);
    if (!isTaken(folder)) return folder;
    folder.chop(1);
    const QString key = Digits(place.key);
    folder += key.isEmpty() ? QStringLiteral("_%1").arg(position + 1) : QStringLiteral("_key") + key;
    // Only a folder that a listed logger's own name happens to spell is still taken.
    while (isTaken(folder + QLatin1Char('/')))
        folder += QStringLiteral("_%1").arg(position + 1);
    return folder + QLatin1Char('/');
}

}  // namespace

QString BaseFolder(const QString& outputDir) {
    QString base = outputDir;
    if (base.isEmpty()) base = modAppPath::AppPath + QStringLiteral("UnloadAll/");
    if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
    return base;
}

namespace {

// The slot's folder below the base of its own, the folders of the loggers listed before it
// below theirs (baseOf their save folders) taken.
QString FolderBelow(int slot, const QString& base, Side side,
                    const std::function<QString(const QString&)>& baseOf) {
    if (!vms::IsSlot(slot)) return base;
    // The loggers of found.ini in file order; without that list (a port search), the slots.
    QStringList list = vms::FoundRecords;
    qsizetype position = list.indexOf(vms::SettingsRecords[slot]);
    if (position < 0) {
        list.clear();
        for (int s = 1; s < slot; ++s)
            if (!vms::SettingsRecords[s].isEmpty()) list << vms::SettingsRecords[s];
        position = list.size();
    }
    QStringList taken;
    for (qsizetype p = 0; p < position; ++p) {
        const vms::LoggerPlace earlier = vms::PlaceOfRecord(list[p]);
        taken << QDir::cleanPath(
            UniqueFolder(earlier, baseOf(earlier.outputDir), side, static_cast<int>(p), taken));
    }
    return UniqueFolder(vms::PlaceOfSlot(slot), base, side, static_cast<int>(position), taken);
}

}  // namespace

QString LoggerFolder(int slot, const QString& base) {
    return FolderBelow(slot, base, Side::Local, BaseFolder);
}

QStringList RemoteFolders(int slot) {
    // One root for every logger: the site folder the upload has entered.
    const QString root = QStringLiteral("/");
    return FolderBelow(slot, root, Side::Remote, [&root](const QString&) { return root; })
        .split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

}  // namespace modLoggerDir
