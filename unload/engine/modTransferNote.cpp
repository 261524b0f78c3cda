#include "unload/engine/modTransferNote.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/OutputFile.h"
#include "platform/TextFile.h"
#include "unload/support/modScheduleFiles.h"

namespace modTransferNote {

namespace {

using platform::ByteCheck;
using platform::FolderEntry;
using platform::OutputFolder;

const QString kFirstLine = QStringLiteral("kohaul transfer note 3");
// The note of the version before, whose first part had no check of its own.
const QString kEarlierFirstLine = QStringLiteral("kohaul transfer note 2");
// The line that closes the first part with its check.
const QString kBegun = QStringLiteral("begun");
const QString kHtml = QStringLiteral("html/");
// The bytes before a file's noted size that show whether what stood there is still there.
constexpr qint64 kTailBytes = 4096;
// A note is small; anything larger is none of the program's.
constexpr qint64 kLargestNote = 64 * 1024;
constexpr qint64 kBlock = 256 * 1024;

// What the transfer had appended to a file at some point.
struct State {
    qint64 written = 0;
    ByteCheck check;
};

struct Tracked {
    QString name;         // in the logger's folder; the HTML data file as "html/" & its name
    QString path;         // as the file is opened
    OutputFolder folder;  // the folder it lies in, as it was entered when marked
    QString leaf;         // its name there
    qint64 before = -1;   // its size before the transfer; -1: nothing stood there
    QString identity = QStringLiteral("0:0");  // which file it is (of one the transfer made: once known)
    qint64 tailSize = 0;                       // the bytes before `before` that the tail check covers
    QString tailCheck;
    State mark;             // at the last Commit
    int markSeq = 0;        // the covering time of that Commit; 0: none
    QList<State> pending;   // appended since, in order
    bool lost = false;      // what it holds is not known (a write that went wrong)
    bool replaced = false;  // another file than the one marked stands at the name
    bool work = false;      // a work file of the run: nothing but the transfer adds to it
    bool removed = false;   // the transfer deleted it itself
    // The file appended to in the marked one's place, and its size before the first append.
    QString replacedIdentity;
    qint64 replacedBefore = 0;
};

OutputFolder gFolder;
QString gDir;
QList<Tracked> gFiles;
QString gNoteName;
int gNoteFd = -1;
QString gNoteIdentity;     // the note the run wrote
bool gNoteFailed = false;  // a write of its progress part went wrong
qint64 gProgressAt = 0;
qint64 gProgressSize = 0;
QString gValue;  // the latest covering time, and its number
int gSeq = 0;

void CloseNote() {
    if (gNoteFd >= 0) ::close(gNoteFd);
    gNoteFd = -1;
}

// The folder a name lies in, and its name there; the html folder is entered without
// following a link.
OutputFolder FolderOf(const OutputFolder& folder, const QString& name, QString* leaf,
                      QString* reason = nullptr) {
    if (!name.startsWith(kHtml)) {
        *leaf = name;
        return folder;
    }
    *leaf = name.mid(kHtml.size());
    return folder.enter(kHtml.chopped(1), false, reason);
}

QString IdentityOf(const QFile& file, qint64* size = nullptr) {
    struct stat st {};
    if (!file.isOpen() || ::fstat(static_cast<int>(file.handle()), &st) != 0) return QStringLiteral("0:0");
    if (size) *size = st.st_size;
    return QString::number(st.st_dev) + QLatin1Char(':') + QString::number(st.st_ino);
}

Tracked* Find(const QFile& file) {
    const QString path = file.fileName();
    if (path.isEmpty()) return nullptr;
    for (Tracked& t : gFiles)
        if (t.path == path) return &t;
    return nullptr;
}

const State& Latest(const Tracked& t) {
    return t.pending.isEmpty() ? t.mark : t.pending.constLast();
}

// The part of the note that changes: what each file's appends were, and the covering time.
// Rewritten in place, the whole of it closed by a check of its own, so a part that was
// cut short by a power cut is known as such.
void WriteProgress() {
    if (gNoteFd < 0) return;
    QString text =
        QStringLiteral("progress %1 %2\r\n").arg(gSeq).arg(gValue.isEmpty() ? QStringLiteral("-") : gValue);
    for (qsizetype k = 0; k < gFiles.size(); ++k) {
        const Tracked& t = gFiles[k];
        text += QStringLiteral("state %1 %2 %3 %4")
                    .arg(k)
                    .arg(t.lost || t.replaced ? QStringLiteral("lost") : t.identity)
                    .arg(t.markSeq)
                    .arg(t.mark.written) +
                QLatin1Char(' ') + t.mark.check.text();
        for (const State& s : t.pending)
            text += QLatin1Char(' ') + QString::number(s.written) + QLatin1Char(' ') + s.check.text();
        text += QStringLiteral("\r\n");
    }
    ByteCheck check;
    check.add(text.toUtf8());
    text += QStringLiteral("end ") + check.text() + QStringLiteral("\r\n");
    const QByteArray bytes = text.toUtf8();
    // What the note holds after a write that went wrong is not known: the time does not move
    // past records a note cut short by then could not put right (CheckFiles).
    if (::pwrite(gNoteFd, bytes.constData(), static_cast<size_t>(bytes.size()), gProgressAt) !=
            bytes.size() ||
        (bytes.size() < gProgressSize && ::ftruncate(gNoteFd, gProgressAt + bytes.size()) != 0)) {
        gNoteFailed = true;
        return;
    }
    gProgressSize = bytes.size();
}

// The check of a file's bytes before its noted size, up to kTailBytes of them.
QString TailCheck(const OutputFolder& folder, const QString& leaf, qint64 before, qint64* tailSize) {
    *tailSize = std::min(before, kTailBytes);
    QByteArray bytes;
    if (*tailSize <= 0 || !folder.read(leaf, before - *tailSize, *tailSize, &bytes).isEmpty() ||
        bytes.size() != *tailSize)
        return QString();
    ByteCheck check;
    check.add(bytes);
    return check.text();
}

// The file's bytes from the offset on, into a new file of the name; on the disk before it returns.
QString CopyFrom(const OutputFolder& folder, const QString& leaf, qint64 offset, const QString& to) {
    QFile in;
    if (QString reason = folder.openForReading(in, leaf); !reason.isEmpty() || !in.isOpen())
        return reason.isEmpty() ? QStringLiteral("Cannot read ") + leaf : reason;
    if (!in.seek(offset)) return in.errorString();
    QString reason;
    const int fd = folder.create(to, &reason);
    if (fd < 0) return reason;
    for (QByteArray block = in.read(kBlock); reason.isEmpty() && !block.isEmpty(); block = in.read(kBlock))
        if (::write(fd, block.constData(), static_cast<size_t>(block.size())) != block.size())
            reason = QStringLiteral("Cannot write ") + to;
    if (reason.isEmpty() && in.error() != QFileDevice::NoError) reason = in.errorString();
    if (reason.isEmpty() && ::fsync(fd) != 0) reason = QStringLiteral("Cannot write ") + to;
    ::close(fd);
    if (!reason.isEmpty()) {
        folder.remove(to);
        return reason;
    }
    return folder.sync();
}

}  // namespace

QString Mark(const Files& files) {
    Reset();
    modScheduleFiles::Watch = {Appending, Appended};
    gFolder = files.folder;
    gDir = files.dir;
    for (const QString& name : files.names) {
        Tracked t;
        t.name = name;
        t.path = files.dir + name;
        t.work = files.work.contains(name);
        QString reason;
        t.folder = FolderOf(files.folder, name, &t.leaf, &reason);
        // The html folder the transfer writes to, whatever its name holds by now.
        if (name.startsWith(kHtml) && files.html.isOpen()) t.folder = files.html;
        if (!t.folder.isOpen()) {
            Reset();
            return reason + QStringLiteral(" : ") + files.dir + name;
        }
        const FolderEntry e = t.folder.entry(t.leaf);
        // A link or anything else at a file's name is refused when the file is opened.
        if (e.kind == FolderEntry::Kind::File) {
            t.before = e.size;
            t.identity = e.identity();
            t.tailCheck = TailCheck(t.folder, t.leaf, e.size, &t.tailSize);
        }
        gFiles << t;
    }
    return QString();
}

QString Begin(const QString& noteName, const QString& logger, const QString& letter, const QString& job,
              const QString& ulastName) {
    CloseNote();
    QStringList lines{kFirstLine, QStringLiteral("logger ") + logger, QStringLiteral("schedule ") + letter};
    if (!job.isEmpty()) lines << QStringLiteral("job ") + job;
    lines << QStringLiteral("ulast ") + gFolder.entry(ulastName).identity() + QLatin1Char(' ') + ulastName;
    for (qsizetype k = 0; k < gFiles.size(); ++k) {
        const Tracked& t = gFiles[k];
        lines << QStringLiteral("file %1 %2 %3 %4 %5 ")
                         .arg(k)
                         .arg(t.before)
                         .arg(t.identity)
                         .arg(t.tailSize)
                         .arg(t.tailCheck.isEmpty() ? QStringLiteral("-") : t.tailCheck) +
                     t.name;
    }
    QByteArray bytes = platform::JoinLines(lines);
    ByteCheck check;
    check.add(bytes);
    bytes += (kBegun + QLatin1Char(' ') + check.text() + QStringLiteral("\r\n")).toLatin1();
    // Written whole under a name of its own, then given the note's name; its progress goes
    // into that file through the descriptor it was made with, whatever its name holds by then.
    platform::OutputReplacement note(gFolder, noteName, gDir + noteName, QString(),
                                     platform::LinkAtName::Replaced);
    if (QString reason = note.open(); !reason.isEmpty()) return reason;
    if (!platform::WriteAll(note.device(), bytes)) return note.device().errorString();
    if (QString reason = note.commit(&gNoteFd); !reason.isEmpty()) return reason;
    gNoteIdentity = note.written().identity();
    gNoteFailed = false;
    gNoteName = noteName;
    gProgressAt = bytes.size();
    gProgressSize = 0;
    WriteProgress();
    return QString();
}

void Appending(const QFile& file, QByteArrayView bytes) {
    Tracked* t = Find(file);
    if (!t || t->lost || t->replaced) return;
    qint64 size = 0;
    const QString identity = IdentityOf(file, &size);
    if (t->before < 0 && t->identity == QLatin1String("0:0")) {
        t->identity = identity;
    } else if (identity != t->identity) {
        // Another file than the one marked: what it holds is not the transfer's to judge,
        // and the time does not move past what went into it (CheckFiles).
        t->replaced = true;
        t->replacedIdentity = identity;
        t->replacedBefore = size;
        WriteProgress();
        return;
    }
    State next = Latest(*t);
    next.written += bytes.size();
    next.check.add(bytes);
    t->pending << next;
    WriteProgress();
}

void Appended(const QFile& file) {
    Tracked* t = Find(file);
    if (!t || t->replaced) return;
    struct stat st {};
    const qint64 base = std::max<qint64>(t->before, 0);
    const qint64 size = file.isOpen() && ::fstat(static_cast<int>(file.handle()), &st) == 0 ? st.st_size : -1;
    const bool wasLost = t->lost;
    t->lost = false;
    // The latest state the file's size is that of: later ones did not happen (a write that
    // failed, and the file cut back after it). At no state's size, what it holds is not known.
    qsizetype k = t->pending.size() - 1;
    while (k >= 0 && base + t->pending[k].written != size)
        --k;
    if (k >= 0) {
        if (k == t->pending.size() - 1 && !wasLost) return;
        t->pending.resize(k + 1);
    } else if (base + t->mark.written == size) {
        if (t->pending.isEmpty() && !wasLost) return;
        t->pending.clear();
    } else {
        t->lost = true;
    }
    WriteProgress();
}

void Commit(const QString& value, const QList<const QFile*>& files) {
    if (!value.isEmpty() && value != gValue) {
        gValue = value;
        ++gSeq;
    }
    const int seq = value.isEmpty() ? 0 : gSeq;
    bool changed = false;
    for (const QFile* file : files) {
        Tracked* t = file ? Find(*file) : nullptr;
        if (!t || t->lost || t->replaced) continue;
        t->mark = Latest(*t);
        t->pending.clear();
        t->markSeq = seq;
        changed = true;
    }
    if (changed) WriteProgress();
}

QString CheckFiles() {
    for (const Tracked& t : gFiles) {
        const qint64 written = Latest(t).written;
        // A file the transfer has not appended to holds nothing of its records.
        if (t.removed || (written == 0 && !t.lost && !t.replaced)) continue;
        if (t.replaced) return t.path + QStringLiteral(" is another File now, not the one this Unload wrote");
        if (t.lost) return t.path + QStringLiteral(" does not hold what this Unload wrote to it");
        const FolderEntry e = t.folder.entry(t.leaf);
        if (e.kind == FolderEntry::Kind::None) return t.path + QStringLiteral(" is gone from its Folder");
        if (e.kind == FolderEntry::Kind::Link)
            return t.path + QStringLiteral(" is a Symbolic Link now, not the File this Unload wrote");
        if (e.kind != FolderEntry::Kind::File || e.identity() != t.identity)
            return t.path + QStringLiteral(" is another File now, not the one this Unload wrote");
        const qint64 size = std::max<qint64>(t.before, 0) + written;
        if (e.size < size) return t.path + QStringLiteral(" holds less than this Unload wrote to it");
        if (t.work && e.size > size)
            return t.path + QStringLiteral(" holds more than this Unload wrote to it");
    }
    // The note that would put the files right after a run cut short.
    if (gNoteName.isEmpty()) return QString();
    const QString note = gDir + gNoteName;
    if (gNoteFailed) return note + QStringLiteral(" does not hold what this Unload wrote to it");
    const FolderEntry e = gFolder.entry(gNoteName);
    if (e.kind == FolderEntry::Kind::None) return note + QStringLiteral(" is gone from its Folder");
    if (e.kind == FolderEntry::Kind::Link)
        return note + QStringLiteral(" is a Symbolic Link now, not the File this Unload wrote");
    if (e.kind != FolderEntry::Kind::File || e.identity() != gNoteIdentity)
        return note + QStringLiteral(" is another File now, not the one this Unload wrote");
    if (e.size != gProgressAt + gProgressSize)
        return note + (e.size < gProgressAt + gProgressSize
                           ? QStringLiteral(" holds less than this Unload wrote to it")
                           : QStringLiteral(" holds more than this Unload wrote to it"));
    return QString();
}

void Removed(const QString& path) {
    for (Tracked& t : gFiles)
        if (t.path == path) t.removed = true;
}

QString Sync() {
    QString first;
    auto note = [&first](const QString& reason) {
        if (first.isEmpty() && !reason.isEmpty()) first = reason;
    };
    // Nothing marked (no transfer under way): nothing of the note's to sync.
    QList<OutputFolder> folders;
    if (gFolder.isOpen()) folders << gFolder;
    for (const Tracked& t : gFiles) {
        if (const QString reason = t.folder.syncFile(t.leaf); !reason.isEmpty())
            note(reason + QStringLiteral(" : ") + t.path);
        if (std::none_of(folders.begin(), folders.end(),
                         [&t](const OutputFolder& f) { return f.sameAs(t.folder); }))
            folders << t.folder;
    }
    // A file the transfer made is on the disk once its folder's entry is.
    for (const OutputFolder& folder : folders)
        if (const QString reason = folder.sync(); !reason.isEmpty())
            note(reason + QStringLiteral(" : ") + folder.path());
    return first;
}

QString Restore(const QString& keepMade, QStringList* said) {
    QString first;
    for (const Tracked& t : gFiles) {
        // In the folders the transfer wrote to, whatever their paths name by now.
        if (t.removed) continue;
        const FolderEntry e = t.folder.entry(t.leaf);
        QString reason;
        if (!e.ownFile()) continue;
        if (!t.replaced && e.identity() != t.identity && Latest(t).written > 0) {
            // Another file was put at the name after the transfer wrote to it (the file saved
            // again, from a copy): it may hold records of this transfer, so it is never cut
            // blindly. What lies past the size the file had before the transfer, where the
            // bytes before it still stand, goes into a file beside it.
            const QString kept = modScheduleFiles::KeptNameIn(t.folder, t.leaf);
            const QString keptPath = t.folder.path() + kept;
            qint64 tailSize = 0;
            if (t.before < 0) {
                reason = t.folder.move(t.leaf, kept);
                if (reason.isEmpty())
                    *said << t.path + QStringLiteral(" is another File now : it is kept as ") + keptPath +
                                 QStringLiteral(", and the Records of this Unload are Unloaded again");
            } else if (e.size > t.before &&
                       (t.before == 0 || t.tailCheck.isEmpty() ||
                        (TailCheck(t.folder, t.leaf, t.before, &tailSize) == t.tailCheck &&
                         tailSize == t.tailSize))) {
                reason = CopyFrom(t.folder, t.leaf, t.before, kept);
                if (reason.isEmpty()) reason = t.folder.cut(t.leaf, t.before);
                if (reason.isEmpty())
                    *said << t.path +
                                 QStringLiteral(
                                     " is another File now : what it holds past what stood before this "
                                     "Unload is kept in ") +
                                 keptPath +
                                 QStringLiteral(", and the Records of this Unload are Unloaded again");
            } else {
                *said << t.path +
                             QStringLiteral(
                                 " is another File now : it is left as it is, and Records of this Unload it "
                                 "holds may come again");
            }
        } else if (t.replaced) {
            // What went into the file put in the marked one's place goes out of it again.
            if (e.identity() == t.replacedIdentity && e.size > t.replacedBefore)
                reason = t.folder.cut(t.leaf, t.replacedBefore);
        } else if (t.before >= 0) {
            // Never another file put at the name meanwhile.
            if (e.identity() == t.identity && e.size > t.before) reason = t.folder.cut(t.leaf, t.before);
        } else if (t.name != keepMade && (e.identity() == t.identity || e.size == 0)) {
            reason = t.folder.remove(t.leaf);
        }
        if (first.isEmpty() && !reason.isEmpty()) first = reason + QStringLiteral(" : ") + t.path;
    }
    return first;
}

void End() {
    CloseNote();
    // Only the note the run wrote: never a file put at its name meanwhile.
    if (!gNoteName.isEmpty() && gFolder.entry(gNoteName).identity() == gNoteIdentity)
        gFolder.remove(gNoteName);
    Reset();
}

void Reset() {
    CloseNote();
    modScheduleFiles::Watch = modScheduleFiles::AppendWatch();
    gFolder = OutputFolder();
    gDir.clear();
    gFiles.clear();
    gNoteName.clear();
    gNoteIdentity.clear();
    gNoteFailed = false;
    gProgressAt = 0;
    gProgressSize = 0;
    gValue.clear();
    gSeq = 0;
}

// ---- Recovery ----

namespace {

// A file as the note says it stood, and what the transfer appended.
struct Noted {
    QString name;
    qint64 before = -1;
    QString identity = QStringLiteral("0:0");
    qint64 tailSize = 0;
    QString tailCheck;
    // From the progress part; without it (a note of an earlier version, or one cut short)
    // the file's appends are not known.
    bool known = false;
    QString madeIdentity = QStringLiteral("0:0");
    int markSeq = 0;
    QList<std::pair<qint64, QString>> states;  // the mark first, then the pending ones
};

struct Note {
    bool legacy = false;  // an earlier version's note: sizes only
    QString logger;
    QString letter;
    QString job;
    QString ulastIdentity;
    QString ulastName;
    QList<Noted> files;
    int seq = 0;  // the covering time, and its number (0: none)
    QString value;
    QStringList unused;  // lines not used
};

bool ReadNumber(const QString& text, qint64* value) {
    bool ok = false;
    *value = text.toLongLong(&ok);
    return ok;
}

bool IsCheck(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^[0-9a-f]{16}$"));
    return form.match(text).hasMatch();
}

bool IsIdentity(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^[0-9]+:[0-9]+$"));
    return form.match(text).hasMatch();
}

// A name in the logger's folder: a path an earlier version wrote is taken only where it is
// exactly the folder's path and the name.
QString NameIn(const QString& text, const QString& folderPath, bool legacy) {
    if (!legacy) return text;
    if (!text.startsWith(folderPath)) return QString();
    return text.mid(folderPath.size());
}

// The progress part: the lines from "progress" to "end", checked.
void ReadProgress(const QStringList& lines, qsizetype from, Note& note) {
    QString text;
    QList<std::pair<qsizetype, QStringList>> states;
    int seq = 0;
    QString value;
    for (qsizetype k = from; k < lines.size(); ++k) {
        const QStringList parts = lines[k].split(QLatin1Char(' '));
        if (parts.value(0) == QLatin1String("end")) {
            ByteCheck check;
            check.add(text.toUtf8());
            if (parts.size() != 2 || parts[1] != check.text()) return;
            for (const auto& [index, fields] : states) {
                Noted& file = note.files[index];
                file.known = true;
                file.madeIdentity = fields[2];
                file.markSeq = fields[3].toInt();
                for (qsizetype f = 4; f + 1 < fields.size(); f += 2)
                    file.states.append({fields[f].toLongLong(), fields[f + 1]});
            }
            note.seq = seq;
            note.value = value;
            return;
        }
        text += lines[k] + QStringLiteral("\r\n");
        if (k == from) {
            if (parts.size() != 3) return;
            seq = parts[1].toInt();
            value = parts[2] == QLatin1String("-") ? QString() : parts[2];
            continue;
        }
        qint64 index = -1;
        bool sound = parts.size() >= 6 && parts.size() % 2 == 0 && parts[0] == QLatin1String("state") &&
                     ReadNumber(parts[1], &index) && index >= 0 && index < note.files.size() &&
                     (IsIdentity(parts[2]) || parts[2] == QLatin1String("lost"));
        for (qsizetype f = 4; sound && f + 1 < parts.size(); f += 2) {
            qint64 written = 0;
            sound = ReadNumber(parts[f], &written) && written >= 0 && IsCheck(parts[f + 1]);
        }
        if (!sound) return;
        states.append({index, parts});
    }
}

// A note of this version is whole as written up to the end of its first part: the check
// that closes that part is of the bytes before it.
bool FirstPartWhole(const QByteArray& bytes) {
    if (!bytes.startsWith((kFirstLine + QStringLiteral("\r\n")).toLatin1())) return true;
    const QByteArray marker = "\r\n" + kBegun.toLatin1() + ' ';
    const qsizetype at = bytes.indexOf(marker);
    if (at < 0) return false;
    const qsizetype from = at + marker.size();
    ByteCheck check;
    check.add(QByteArrayView(bytes).first(at + 2));
    return bytes.mid(from, 16) == check.text().toLatin1() && bytes.mid(from + 16, 2) == "\r\n";
}

Note ReadNote(const QByteArray& bytes, const QString& folderPath, const Expected& expected) {
    const QStringList lines = platform::DecodeLines(bytes);
    Note note;
    note.legacy = lines.value(0) != kFirstLine && lines.value(0) != kEarlierFirstLine;
    for (qsizetype k = note.legacy ? 0 : 1; k < lines.size(); ++k) {
        const QString& line = lines[k];
        const QString kind = line.section(QLatin1Char(' '), 0, 0);
        const QString rest = line.section(QLatin1Char(' '), 1);
        bool used = false;
        if (!note.legacy && kind == QLatin1String("progress")) {
            ReadProgress(lines, k, note);
            break;
        }
        if (!note.legacy && kind == kBegun) {
            used = true;
        } else if (!note.legacy && kind == QLatin1String("logger")) {
            note.logger = rest;
            used = true;
        } else if (!note.legacy && kind == QLatin1String("schedule")) {
            note.letter = rest;
            used = true;
        } else if (!note.legacy && kind == QLatin1String("job")) {
            note.job = rest;
            used = true;
        } else if (kind == QLatin1String("ulast")) {
            const QString identity = line.section(QLatin1Char(' '), 1, 1);
            const QString name = NameIn(line.section(QLatin1Char(' '), 2), folderPath, note.legacy);
            if (IsIdentity(identity) && note.ulastName.isEmpty() && !name.isEmpty() &&
                expected.isUlast(name)) {
                note.ulastIdentity = identity;
                note.ulastName = name;
                used = true;
            }
        } else if (kind == QLatin1String("file")) {
            Noted file;
            qint64 index = -1;
            bool sound = false;
            if (note.legacy) {
                file.name = NameIn(line.section(QLatin1Char(' '), 2), folderPath, true);
                sound = ReadNumber(line.section(QLatin1Char(' '), 1, 1), &file.before);
            } else {
                const QStringList parts = line.split(QLatin1Char(' '));
                file.name = line.section(QLatin1Char(' '), 6);
                file.identity = parts.value(3);
                file.tailCheck = parts.value(5) == QLatin1String("-") ? QString() : parts.value(5);
                sound = parts.size() >= 7 && ReadNumber(parts[1], &index) && index == note.files.size() &&
                        ReadNumber(parts[2], &file.before) && IsIdentity(file.identity) &&
                        ReadNumber(parts[4], &file.tailSize) && file.tailSize >= 0 &&
                        (file.tailCheck.isEmpty() || IsCheck(file.tailCheck));
            }
            // Only the schedule's own files, by name: a note is never a way to cut any other file.
            const bool duplicate = std::any_of(note.files.begin(), note.files.end(),
                                               [&](const Noted& n) { return n.name == file.name; });
            if (sound && file.before >= -1 && !file.name.isEmpty() && expected.isFile(file.name) &&
                !duplicate) {
                note.files << file;
                used = true;
            }
        }
        if (!used) note.unused << line.left(200);
    }
    return note;
}

// The checks of the file's bytes from `base` at each of the lengths (ascending), read once.
QStringList ChecksAt(const OutputFolder& folder, const QString& leaf, qint64 base,
                     const QList<qint64>& lengths) {
    QStringList checks;
    QFile file;
    if (!folder.openForReading(file, leaf).isEmpty() || !file.isOpen() || !file.seek(base)) return checks;
    ByteCheck check;
    qint64 at = 0;
    for (const qint64 length : lengths) {
        while (at < length) {
            const QByteArray block = file.read(std::min(kBlock, length - at));
            if (block.isEmpty()) return checks;
            check.add(block);
            at += block.size();
        }
        checks << check.text();
    }
    return checks;
}

enum class Found {
    Absent,     // nothing there
    Foreign,    // not the user's own plain file, or not the one the transfer made: left
    Unchanged,  // as the transfer left it
    Appended,   // as the transfer left it, and more added after
    Changed,    // anything else
};

struct Judged {
    Found found = Found::Absent;
    qint64 size = 0;
    qint64 keptFrom = 0;  // where what the transfer had appended begins
    int state = -1;       // which of the noted states it is in (Unchanged, Appended)
    bool tailIntact = false;
};

Judged Judge(const OutputFolder& folder, const QString& leaf, const Noted& n, bool legacy) {
    Judged j;
    const FolderEntry e = folder.entry(leaf);
    j.size = e.size;
    j.keptFrom = std::max<qint64>(n.before, 0);
    if (e.kind == FolderEntry::Kind::None) return j;
    if (!e.ownFile()) {
        j.found = Found::Foreign;
        return j;
    }
    if (legacy) {
        // An earlier version's note says sizes only: the file is cut back by them.
        j.found = n.before < 0 || e.size >= n.before ? Found::Unchanged : Found::Changed;
        return j;
    }
    // Whether what stood before the transfer still ends where it did (a read that failed as
    // the file was marked counts as so).
    j.tailIntact = true;
    if (n.before > 0 && !n.tailCheck.isEmpty()) {
        qint64 size = 0;
        j.tailIntact = TailCheck(folder, leaf, n.before, &size) == n.tailCheck && size == n.tailSize;
    }
    if (n.before < 0 && !n.known) {
        j.found = e.size == 0 ? Found::Unchanged : Found::Changed;
        return j;
    }
    if (n.before < 0 && n.madeIdentity == QLatin1String("0:0")) {
        // Nothing was appended: an empty file the transfer opened, or someone else's.
        j.found = e.size == 0 ? Found::Unchanged : Found::Foreign;
        return j;
    }
    const QString expectedIdentity = n.before >= 0 ? n.identity : n.madeIdentity;
    if (e.identity() != expectedIdentity || n.madeIdentity == QLatin1String("lost")) {
        j.found = Found::Changed;
        return j;
    }
    if (!n.known) {
        j.found = e.size == n.before ? Found::Unchanged : Found::Changed;
        return j;
    }
    const qint64 region = e.size - j.keptFrom;
    QList<qint64> lengths;
    for (const auto& [written, check] : n.states)
        if (written <= region && !lengths.contains(written)) lengths << written;
    std::sort(lengths.begin(), lengths.end());
    const QStringList checks = ChecksAt(folder, leaf, j.keptFrom, lengths);
    j.found = Found::Changed;
    for (qsizetype s = n.states.size() - 1; s >= 0; --s) {
        const qsizetype at = lengths.indexOf(n.states[s].first);
        if (at < 0 || at >= checks.size() || checks[at] != n.states[s].second) continue;
        if (n.states[s].first == region) {
            j.found = Found::Unchanged;
            j.state = static_cast<int>(s);
            return j;
        }
        if (j.found == Found::Changed) {
            j.found = Found::Appended;
            j.state = static_cast<int>(s);
        }
    }
    return j;
}

}  // namespace

Recovered Recover(const OutputFolder& folder, const QString& noteName, const Expected& expected) {
    Recovered r;
    const QString notePath = folder.path() + noteName;
    const FolderEntry entry = folder.entry(noteName);
    if (entry.kind == FolderEntry::Kind::None) return r;
    auto notUsed = [&](const QString& why) {
        r.said << QStringLiteral("The Note ") + notePath +
                      QStringLiteral(" of an Unload that was cut short is not Used (") + why +
                      QLatin1Char(')');
        return r;
    };
    if (entry.kind == FolderEntry::Kind::Link) return notUsed(platform::kSymbolicLinkRefused);
    if (!entry.ownFile() || entry.links != 1) return notUsed(platform::kNotOwnRefused);
    if (entry.size > kLargestNote) return notUsed(QStringLiteral("larger than any Note"));
    QByteArray bytes;
    if (const QString reason = folder.read(noteName, 0, kLargestNote, &bytes); !reason.isEmpty())
        return notUsed(reason);
    if (!FirstPartWhole(bytes)) return notUsed(QStringLiteral("it is not whole as KoHaul wrote it"));
    const Note note = ReadNote(bytes, folder.path(), expected);
    if (!note.legacy && (note.logger != expected.logger || note.letter != expected.letter))
        return notUsed(QStringLiteral("it is for another veloMiner or Schedule"));
    for (const QString& line : note.unused)
        r.said << QStringLiteral("The Note ") + notePath + QStringLiteral(" : a Line that is not Used : ") +
                      line;
    auto done = [&] {
        if (r.reason.isEmpty()) folder.remove(noteName);
        return r;
    };
    // A note that says nothing usable goes.
    if (note.ulastName.isEmpty() || note.files.isEmpty()) return done();
    // The time moved past the transfer's records: the files hold what they should.
    if (folder.entry(note.ulastName).identity() != note.ulastIdentity) return done();

    struct Place {
        const Noted* noted;
        OutputFolder folder;
        QString leaf;
        Judged judged;
    };
    QList<Place> places;
    bool rewritten = false;  // a file whose change reaches into what stood before the transfer
    for (const Noted& n : note.files) {
        Place p{&n, OutputFolder(), QString(), Judged()};
        QString reason;
        p.folder = FolderOf(folder, n.name, &p.leaf, &reason);
        if (!p.folder.isOpen()) {
            if (reason != QString::fromLocal8Bit(std::strerror(ENOENT)))
                r.said << folder.path() + n.name + QStringLiteral(" cannot be reached (") + reason +
                              QStringLiteral(") : it is left as it is");
            continue;
        }
        p.judged = Judge(p.folder, p.leaf, n, note.legacy);
        const Found found = p.judged.found;
        if (found == Found::Foreign)
            r.said << folder.path() + n.name +
                          QStringLiteral(
                              " is not the user's own plain file, or not the one the Unload made : it is "
                              "left as it is");
        if (found == Found::Changed && n.before > 0 && !p.judged.tailIntact) rewritten = true;
        places << p;
    }
    // A file saved again over what stood before the transfer cannot be cut without taking
    // records the last-unload time covers: it stays whole, and so the time moves to the
    // records the files last held together.
    const bool forward = rewritten && note.seq > 0 && !note.value.isEmpty();
    auto failed = [&r](const QString& reason, const QString& path) {
        if (r.reason.isEmpty() && !reason.isEmpty()) r.reason = reason + QStringLiteral(" : ") + path;
    };
    for (const Place& p : places) {
        const Noted& n = *p.noted;
        const QString path = folder.path() + n.name;
        const qint64 base = std::max<qint64>(n.before, 0);
        switch (p.judged.found) {
            case Found::Absent:
            case Found::Foreign:
                break;
            case Found::Unchanged: {
                qint64 to = n.before;
                if (forward && n.markSeq == note.seq && !n.states.isEmpty())
                    to = base + n.states.first().first;
                if (to < 0) {
                    failed(p.folder.remove(p.leaf), path);
                    r.undone = true;
                } else if (p.judged.size > to) {
                    failed(p.folder.cut(p.leaf, to), path);
                    r.undone = r.undone || !forward;
                }
                break;
            }
            case Found::Appended:
            case Found::Changed: {
                if (forward || (p.judged.found == Found::Changed && n.before > 0 && !p.judged.tailIntact)) {
                    r.said
                        << path +
                               QStringLiteral(
                                   " was Changed after an Unload that was cut short : it is left as it is") +
                               (forward
                                    ? QStringLiteral(
                                          ", and the Records of that Unload it holds count as Unloaded")
                                    : QStringLiteral(", and Records of that Unload it holds may come again"));
                    break;
                }
                const QString kept = modScheduleFiles::KeptNameIn(p.folder, p.leaf);
                QString reason;
                if (n.before < 0) {
                    reason = p.folder.move(p.leaf, kept);
                } else {
                    reason = CopyFrom(p.folder, p.leaf, base, kept);
                    if (reason.isEmpty()) reason = p.folder.cut(p.leaf, n.before);
                }
                failed(reason, path);
                if (reason.isEmpty()) {
                    r.undone = true;
                    const QString keptPath = p.folder.path() + kept;
                    r.said << path + QStringLiteral(" was Changed after an Unload that was cut short : ") +
                                  (n.before < 0 ? QStringLiteral("it is kept as ") + keptPath
                                                : QStringLiteral("what that Unload had Added to it, with the "
                                                                 "Change, is kept in ") +
                                                      keptPath) +
                                  QStringLiteral(", and the Records of that Unload are Unloaded again");
                }
                break;
            }
        }
    }
    if (forward && r.reason.isEmpty()) {
        QStringList lines{note.value};
        if (!note.job.isEmpty()) lines << note.job;
        failed(folder.replace(note.ulastName, platform::JoinLines(lines)), folder.path() + note.ulastName);
        if (r.reason.isEmpty()) r.forward = note.value;
    }
    return done();
}

}  // namespace modTransferNote
