#include "unload/engine/modLoggerDir.h"

#include <unistd.h>

#include <QDir>
#include <QStringList>
#include <memory>

#include "platform/OutputFile.h"
#include "platform/OwnFile.h"
#include "platform/ProgramLock.h"
#include "platform/TextFile.h"
#include "unload/engine/frmSmart.h"
#include "unload/support/modAppPath.h"
#include "unload/support/modScheduleFiles.h"
#include "unload/support/modVeloMinerSettings.h"

namespace modLoggerDir {

namespace {

namespace vms = modVeloMinerSettings;

// The folder lock this process holds, and the logger and folder it was taken for.
std::unique_ptr<platform::ProgramLock> gLock;
int gLockSlot = 0;
QString gLockPlace;
QString gLockFolder;

// A mark is a few lines; anything larger is not one of ours.
constexpr qint64 kMarkLimit = 4096;
// The names a logger tries past its own and its key's: its key's name and "_2" to "_9".
constexpr int kMoreNames = 8;

QString Digits(const QString& text) {
    QString digits;
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
    return digits;
}

// The folder of a TCP logger without a description: its host, "." as "_".
QString AddressFolder(const vms::LoggerPlace& place) {
    QString host = place.ipAddress;
    host.remove(QLatin1Char(' '));
    host.replace(QLatin1Char('.'), QLatin1Char('_'));
    return frmSmart::SafeDescription(host);
}

// Where the folders lie: below the logger's output base on the disk, or below the site
// folder on the FTP server, where a serial or dial-up logger's folder is "com" and its port.
enum class Side { Local, Remote };

// The levels of the folder by the logger's settings alone. A description with nothing a
// folder name may hold counts as none.
QStringList OwnLevels(const vms::LoggerPlace& place, Side side) {
    const QString description = frmSmart::SafeDescription(place.description);
    if (!description.isEmpty()) return {description};
    const QString comPort = side == Side::Local ? QStringLiteral("ComPort") : QStringLiteral("com");
    const QString link = place.linkType == links::LinkType::Ethernet
                             ? AddressFolder(place)
                             : comPort + frmSmart::SafeDescription(place.port);
    const QString model = frmSmart::SafeDescription(place.model);
    return model.isEmpty() ? QStringList{link} : QStringList{link, model};
}

QString FolderOf(const QString& base, const QStringList& levels) {
    return base + levels.join(QLatin1Char('/')) + QLatin1Char('/');
}

QStringList LevelsOf(const QString& base, const QString& folder) {
    return folder.mid(base.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// ---- The folders as earlier versions gave them, by found.ini's order: where a logger's
// own folder met that of a logger listed before it, its key's digits were added.

QString UniqueFolder(const vms::LoggerPlace& place, const QString& base, qsizetype position,
                     const QStringList& taken) {
    auto isTaken = [&taken](const QString& folder) { return taken.contains(QDir::cleanPath(folder)); };
    QString folder = FolderOf(base, OwnLevels(place, Side::Local));
    if (!isTaken(folder)) return folder;
    folder.chop(1);
    const QString key = Digits(place.key);
    folder += key.isEmpty() ? QStringLiteral("_%1").arg(position + 1) : QStringLiteral("_key") + key;
    while (isTaken(folder + QLatin1Char('/')))
        folder += QStringLiteral("_%1").arg(position + 1);
    return folder + QLatin1Char('/');
}

// The folder of the logger listed at `position` of the list, below its base.
QString EarlierFolder(const QStringList& list, qsizetype position, const vms::LoggerPlace& place,
                      const QString& base) {
    QStringList taken;
    for (qsizetype p = 0; p < position && p < list.size(); ++p) {
        const vms::LoggerPlace earlier = vms::PlaceOfRecord(list[p]);
        taken << QDir::cleanPath(UniqueFolder(earlier, BaseFolder(earlier.outputDir), p, taken));
    }
    return UniqueFolder(place, base, position, taken);
}

// The loggers of found.ini in file order and the slot's position there; without that list
// (a port search), the slots.
QStringList ListOf(int slot, qsizetype* position) {
    QStringList list = vms::FoundRecords;
    *position = list.indexOf(vms::SettingsRecords[slot]);
    if (*position >= 0) return list;
    list.clear();
    for (int s = 1; s < slot; ++s)
        if (!vms::SettingsRecords[s].isEmpty()) list << vms::SettingsRecords[s];
    *position = list.size();
    return list;
}

// ---- Marks.

// The logger a mark names: its key, or the slot of a logger without one (a port search,
// whose slot is the COM port).
QString LoggerName(const vms::LoggerPlace& place, int slot) {
    return place.key.isEmpty() ? QStringLiteral("slot ") + QString::number(slot) : place.key;
}

QStringList MarkLines(const QString& name) {
    return {QStringLiteral("KoHaul keeps this folder for the veloMiner named below; keep this file here."),
            QStringLiteral("Install folder: ") + modAppPath::AppPath, QStringLiteral("veloMiner: ") + name};
}

// The mark names this logger of this install folder: its two lines stand in it as written
// (an editor may have changed the line ends).
bool NamesLogger(const QByteArray& bytes, const QString& name) {
    QString text = QString::fromUtf8(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList lines = MarkLines(name);
    return (QLatin1Char('\n') + text + QLatin1Char('\n'))
        .contains(QLatin1Char('\n') + lines[1] + QLatin1Char('\n') + lines[2] + QLatin1Char('\n'));
}

enum class Seen {
    Free,      // no folder there
    Refused,   // a link or no folder stands in the way: making it says so
    Unmarked,  // a folder without a mark
    Mine,
    Others  // another logger's, or a mark not to be trusted
};

Seen Look(const QString& name, const QString& base, const QStringList& levels, QString* refusal = nullptr) {
    using State = platform::OwnFileRead::State;
    const platform::OwnFileRead mark = platform::ReadOwnFile(base, levels, kOwnerMark, kMarkLimit);
    switch (mark.state) {
        case State::NoFolder:
            return Seen::Free;
        case State::FolderRefused:
            return Seen::Refused;
        case State::NoFile:
            return Seen::Unmarked;
        case State::Read:
            return NamesLogger(mark.bytes, name) ? Seen::Mine : Seen::Others;
        case State::OthersFile:
            return Seen::Others;
        case State::FileRefused:
            break;
    }
    if (refusal) *refusal = mark.reason;
    return Seen::Others;
}

// The logger's folder below the base: the one its mark names, else the first of its
// names, in order, that is free or that it had before folders were marked (`earlier`).
QString Decide(const vms::LoggerPlace& place, const QString& name, const QString& base,
               const QString& earlier, const QStringList& passOver, QStringList* refused = nullptr) {
    const QStringList own = OwnLevels(place, Side::Local);
    QList<QStringList> names{own};
    const QStringList before = LevelsOf(base, earlier);
    if (earlier.startsWith(base) && !before.isEmpty() && before != own) names << before;
    const QString key = Digits(place.key);
    QStringList stem = own;
    if (!key.isEmpty()) {
        stem.last() += QStringLiteral("_key") + key;
        if (!names.contains(stem)) names << stem;
    }
    for (int k = 2; k < 2 + kMoreNames; ++k) {
        QStringList more = stem;
        more.last() += QStringLiteral("_%1").arg(k);
        if (!names.contains(more)) names << more;
    }
    QList<Seen> seen;
    for (const QStringList& levels : names) {
        QString refusal;
        seen << Look(name, base, levels, &refusal);
        if (seen.last() == Seen::Mine) return FolderOf(base, levels);
        if (!refusal.isEmpty() && refused)
            *refused << FolderOf(base, levels) + kOwnerMark + QStringLiteral(" (") + refusal +
                            QLatin1Char(')');
    }
    for (qsizetype n = 0; n < names.size(); ++n) {
        const QString folder = FolderOf(base, names[n]);
        if (passOver.contains(folder)) continue;
        // A link in the way is not passed over: the making of the folder refuses it, saying so.
        if (seen[n] == Seen::Free || seen[n] == Seen::Refused) return folder;
        if (seen[n] == Seen::Unmarked && QDir::cleanPath(folder) == QDir::cleanPath(earlier)) return folder;
    }
    return QString();
}

QString SlotFolder(int slot, const QString& base, const QStringList& passOver, QStringList* refused) {
    qsizetype position = 0;
    const QStringList list = ListOf(slot, &position);
    const vms::LoggerPlace place = vms::PlaceOfSlot(slot);
    return Decide(place, LoggerName(place, slot), base, EarlierFolder(list, position, place, base), passOver,
                  refused);
}

// What tells the slot's logger and its folder's settings apart from any other's.
QString PlaceText(int slot) {
    const vms::LoggerPlace p = vms::PlaceOfSlot(slot);
    return QStringList{modAppPath::AppPath,
                       p.outputDir,
                       p.description,
                       QString::number(static_cast<int>(p.linkType)),
                       p.port,
                       p.model,
                       p.key}
        .join(QLatin1Char('\n'));
}

// The levels on the FTP server of a logger's local folder.
QStringList RemoteLevels(const vms::LoggerPlace& place, const QString& base, const QString& folder) {
    QStringList levels = folder.isEmpty() ? OwnLevels(place, Side::Local) : LevelsOf(base, folder);
    const QStringList local = OwnLevels(place, Side::Local);
    if (levels.size() >= 2 && local.size() == 2 && levels[0] == local[0])
        levels[0] = OwnLevels(place, Side::Remote)[0];
    return levels;
}

// The order in which loggers keep a name on the FTP server: by key, then by list position.
qint64 Rank(const vms::LoggerPlace& place, qsizetype position) {
    const QString digits = Digits(place.key);
    bool ok = false;
    const qint64 key = digits.size() <= 9 ? digits.toLongLong(&ok) : 0;
    return ok && key > 0 ? key : (qint64{1} << 40) + position;
}

}  // namespace

QString BaseFolder(const QString& outputDir) {
    QString base = outputDir;
    if (base.isEmpty()) base = modAppPath::AppPath + kDefaultBase + QLatin1Char('/');
    if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
    return base;
}

QString DefaultBaseRefusal() {
    // Looked at in the install folder without following a link: making the folder says why
    // when the install folder cannot be opened, or a file stands at the name.
    const platform::FolderEntry e = platform::OutputFolder::Open(modAppPath::AppPath).entry(kDefaultBase);
    if (e.owner == static_cast<quint64>(::geteuid())) return QString();
    if (e.kind == platform::FolderEntry::Kind::Link)
        return QStringLiteral("a Symbolic Link that is not the User's own, refused");
    if (e.kind == platform::FolderEntry::Kind::Folder)
        return QStringLiteral("a Folder that is not the User's own, refused");
    return QString();
}

QString LoggerFolder(int slot, const QString& base, const QStringList& passOver, QStringList* refused) {
    if (!vms::IsSlot(slot)) return QString();
    return SlotFolder(slot, base, passOver, refused);
}

Owner OwnerOf(int slot, const QString& base, const QString& folder) {
    if (!vms::IsSlot(slot) || !folder.startsWith(base)) return Owner::Other;
    switch (Look(LoggerName(vms::PlaceOfSlot(slot), slot), base, LevelsOf(base, folder))) {
        case Seen::Free:
        case Seen::Unmarked:
            return Owner::Nobody;
        case Seen::Mine:
            return Owner::Slot;
        case Seen::Refused:
        case Seen::Others:
            break;
    }
    return Owner::Other;
}

QString MarkFolder(int slot, const platform::OutputFolder& folder) {
    if (!vms::IsSlot(slot)) return QStringLiteral("No veloMiner");
    return folder.replace(kOwnerMark,
                          platform::JoinLines(MarkLines(LoggerName(vms::PlaceOfSlot(slot), slot))));
}

bool LockLiesIn(const platform::OutputFolder& folder) {
    return gLock && gLock->isLocked() && folder.entry(kFolderLock).identity() == gLock->fileIdentity();
}

QStringList RemoteFolders(int slot) {
    if (!vms::IsSlot(slot)) return {};
    const vms::LoggerPlace place = vms::PlaceOfSlot(slot);
    const QString base = BaseFolder(place.outputDir);
    QStringList levels = RemoteLevels(place, base, SlotFolder(slot, base, {}, nullptr));
    qsizetype position = 0;
    const QStringList list = ListOf(slot, &position);
    const qint64 rank = Rank(place, position);
    for (qsizetype p = 0; p < list.size(); ++p) {
        if (p == position) continue;
        const vms::LoggerPlace other = vms::PlaceOfRecord(list[p]);
        const QString otherBase = BaseFolder(other.outputDir);
        // A logger without a key is named by its line's slot, as a run of found.ini gives it.
        const QString folder = Decide(other, LoggerName(other, static_cast<int>(p) + 1), otherBase,
                                      EarlierFolder(list, p, other, otherBase), {});
        if (Rank(other, p) < rank && RemoteLevels(other, otherBase, folder) == levels) {
            const QString key = Digits(place.key);
            levels.last() +=
                key.isEmpty() ? QStringLiteral("_%1").arg(position + 1) : QStringLiteral("_key") + key;
            break;
        }
    }
    return levels;
}

Lock LockFolder(int slot, const QString& folder, LockHolder* holder) {
    LetFolderGo();
    auto lock = std::make_unique<platform::ProgramLock>(folder + kFolderLock);
    switch (lock->tryLock()) {
        case platform::ProgramLock::Outcome::Taken:
            gLock = std::move(lock);
            gLockSlot = slot;
            gLockPlace = PlaceText(slot);
            gLockFolder = folder;
            return Lock::Taken;
        case platform::ProgramLock::Outcome::HeldElsewhere:
            if (holder)
                *holder = {lock->path(), lock->holderProcessId(), lock->holderComputer(), lock->refusal()};
            return Lock::HeldElsewhere;
        case platform::ProgramLock::Outcome::Unavailable:
            break;
    }
    return Lock::Unavailable;
}

bool Holds(int slot) {
    return gLock && gLock->isLocked() && vms::IsSlot(slot) && gLockSlot == slot &&
           gLockPlace == PlaceText(slot) && modScheduleFiles::LoggerDir == gLockFolder;
}

void LetFolderGo() {
    // Work files whose lines can never be stored, and new files a run ended before they
    // replaced their old ones, go while the folder is still this run's: once it is let go,
    // another run may be making its own there.
    if (gLock && gLock->isLocked() && modScheduleFiles::LoggerDir == gLockFolder) {
        for (int i = 0; i < vms::kRow; ++i)
            modScheduleFiles::DropUnusableMdbWorkFile(i);
        if (vms::IsSlot(gLockSlot)) modScheduleFiles::DropLeftReplacements(vms::Model[gLockSlot]);
    }
    // What the run wrote there is known only while it holds the folder.
    modScheduleFiles::ForgetWrittenFiles();
    Release();
}

void Release() {
    // The lock file goes from the folder the run holds, whatever its path names by now.
    if (gLock && gLock->isLocked() && modScheduleFiles::LoggerDir == gLockFolder) {
        const platform::OutputFolder held = modScheduleFiles::HeldLoggerFolder();
        if (held.entry(kFolderLock).identity() == gLock->fileIdentity()) (void)held.remove(kFolderLock);
    }
    gLock.reset();
    gLockSlot = 0;
    gLockPlace.clear();
    gLockFolder.clear();
}

void Reset() {
    Release();
}

}  // namespace modLoggerDir
