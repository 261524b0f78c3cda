#include "unload/support/modScheduleFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>

#include "library/Series.h"
#include "platform/OutputFile.h"
#include "platform/TextFile.h"
#include "unload/support/modCrc16.h"
#include "unload/support/modLoggerBytes.h"
#include "unload/support/modMessages.h"

namespace modScheduleFiles {

vms::PerSlot<vms::TextRow> DataFilePath;
vms::PerSlot<vms::TextRow> HtmlFilePath;
vms::TextRow CurrentDataFiles;
bool ReportOpenErrors = true;
QString OpenErrorText;
QString LoggerDir;
platform::OutputFolder LoggerFolder;
platform::OutputFolder HtmlFolder;
AppendWatch Watch;
QString OutputBaseDir;
QString ScheduleLetters;
vms::TextRow TempSuffix{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),  QStringLiteral("3"),
                        QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"),  QStringLiteral("7"),
                        QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("10"), QStringLiteral("11")};
QString ScheduleProgramText;
QString Status10Reply;
QString Status14Reply;
bool NewDataFile = false;
bool ScheduleFilesOpen = false;
QString CsvHeader;
vms::TextRow ScheduleCsvHeaders;
vms::TextRow MdbWorkFileStood;
tables::PerSchedule<qint64> MdbWorkFileStoodSize{};
QString ReplayDate;

namespace {

using FileRow = tables::PerSchedule<std::unique_ptr<QFile>>;
vms::PerSlot<FileRow> gDataFiles;
vms::PerSlot<FileRow> gHtmlDataFiles;
std::unique_ptr<QFile> gMdbTempFile;

// What the run wrote into a file, by the path it was opened by.
struct Written {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    bool known = true;  // false: a write that went wrong left what it holds unknown
};
QHash<QString, Written> gWritten;

}  // namespace

void Reset() {
    CloseScheduleFiles();
    for (auto* table : {&DataFilePath, &HtmlFilePath})
        table->fill(vms::TextRow{});
    CurrentDataFiles.fill(QString());
    ReportOpenErrors = true;
    OpenErrorText.clear();
    LoggerDir.clear();
    LoggerFolder = platform::OutputFolder();
    HtmlFolder = platform::OutputFolder();
    Watch = AppendWatch();
    OutputBaseDir.clear();
    ScheduleLetters.clear();
    ScheduleProgramText.clear();
    Status10Reply.clear();
    Status14Reply.clear();
    NewDataFile = false;
    ScheduleFilesOpen = false;
    CsvHeader.clear();
    ScheduleCsvHeaders.fill(QString());
    MdbWorkFileStood.fill(QString());
    MdbWorkFileStoodSize.fill(0);
    ReplayDate.clear();
    gWritten.clear();
}

namespace {

const QString kCrLf = QStringLiteral("\r\n");

bool ValidIndex(int logger, int schedule) {
    return vms::IsSlot(logger) && vms::IsSchedule(schedule);
}

std::unique_ptr<QFile>& DataSlot(int logger, int schedule) {
    return gDataFiles[logger][schedule];
}
std::unique_ptr<QFile>& HtmlSlot(int logger, int schedule) {
    return gHtmlDataFiles[logger][schedule];
}

// Opens the path for appending into the slot (closing what it held); the error text
// when that fails. Unbuffered: what a failed write left is not held back to be written
// later, so a file can be cut back to where it stood before the write.
// A symbolic link planted in the logger's folder under the file's name is refused.
std::optional<QString> OpenAppend(std::unique_ptr<QFile>& slot, const QString& path, bool ownOnly = false) {
    if (slot) slot->close();
    // In the folder the run holds, whatever the logger folder's path names by now.
    QString error = OpenLoggerFileForAppending(slot, path, ownOnly);
    if (error.isEmpty()) return std::nullopt;
    slot.reset();
    return error;
}

QString Letter(int schedule) {
    return ScheduleLetters.mid(schedule, 1);
}

// The channel names and units of the schedule's tag in the program text: each entry
// "<", one character, a name in double quotes, ",", a unit in double quotes, "," adds
// name (unit), to the list. A tag "<L>" has no channels; ">>" ends the reading; a tag
// whose entries run to the end of the text lets a later tag of the letter add its own.
// A sound entry gives its name and unit in fewer characters than it takes, so the list
// never grows past the length of the text: only garbage, whose entries are read again
// from inside one another, would go further (from a reply of 65500 characters, to
// gigabytes). Such a list is cut before it passes the text's length.
QString ChannelList(const QString& p, const QString& letter) {
    QString list;
    int commas = 0;
    qsizetype from = 0;
    const QString tag = QLatin1Char('<') + letter;
    while (true) {
        const qsizetype pos = p.indexOf(tag, from);
        if (pos < 0) return list;
        if (p.mid(pos, 3) == tag + QLatin1Char('>')) return list;
        for (qsizetype j = pos + 2; j < p.size();) {
            if (p.mid(j, 2) == QLatin1String(">>")) return list;
            if (p.at(j) != QLatin1Char('<')) {
                ++j;
                continue;
            }
            for (qsizetype k = j + 2; k < p.size(); ++k) {
                const QChar c = p.at(k);
                if (c == QLatin1Char('"')) continue;
                // Each step adds at most two characters.
                if (list.size() + 2 > p.size()) return list;
                if (c != QLatin1Char(',')) {
                    list += c;
                    continue;
                }
                if (++commas == 1) {
                    list += QStringLiteral(" (");
                } else {
                    list += QStringLiteral("),");
                    commas = 0;
                    break;
                }
            }
            j += 3;
        }
        from = pos + 3;
    }
}

// The map line of the replay header: the logger's status reply behind "S,"; for the
// job-based series with the serial field made neutral and the last four characters
// replaced by a CRC over the line as it then reads. nullopt when the reply is too short.
std::optional<QString> MapLine(int logger) {
    if (!series::IsJobSeries(vms::Model[logger])) return QStringLiteral("S,") + Status10Reply;
    QString t = QStringLiteral("S,") + Status14Reply;
    t.replace(QStringLiteral("S,000000,"), QStringLiteral("S,012345,"));
    if (t.size() < 4) return std::nullopt;
    t.chop(4);
    return t + modCrc16::Crc16Hex(t).rightJustified(4, QLatin1Char('0'));
}

}  // namespace

QFile* DataFile(int logger, int schedule) {
    return ValidIndex(logger, schedule) ? DataSlot(logger, schedule).get() : nullptr;
}
QFile* HtmlDataFile(int logger, int schedule) {
    return ValidIndex(logger, schedule) ? HtmlSlot(logger, schedule).get() : nullptr;
}
QFile* MdbTempFile() {
    return gMdbTempFile.get();
}

QString RawStreamFile() {
    return LoggerDir.isEmpty() ? QString() : LoggerDir + kRawStreamName;
}

QString KeptNameIn(const platform::OutputFolder& folder, const QString& name) {
    QString kept = name + QStringLiteral(".kept");
    for (int n = 2; folder.entry(kept).kind != platform::FolderEntry::Kind::None; ++n)
        kept = name + QStringLiteral(".kept") + QString::number(n);
    return kept;
}

QString KeepAside(const QString& path) {
    // In the folder the run holds: never a file of that name wherever a link put in the
    // folder's place points.
    const LoggerFile at = LoggerFileOf(path);
    if (!at.held || !at.folder.entry(at.name).ownFile()) return QString();
    const QString kept = KeptNameIn(at.folder, at.name);
    if (!at.folder.move(at.name, kept).isEmpty()) return QString();
    return path.left(path.size() - at.name.size()) + kept;
}

void SetAsideStrayRawStream(QStringList* said) {
    if (LoggerDir.isEmpty()) return;
    const QString stream = RawStreamFile();
    if (const QString kept = KeepAside(stream); !kept.isEmpty() && said)
        *said << stream + QStringLiteral(" was not made by this Unload : it is kept as ") + kept;
}

QString DataFileNoteName(const QString& letter) {
    return QStringLiteral("filename") + letter + QStringLiteral(".txt");
}

QString TransferNoteName(const QString& letter) {
    return QStringLiteral("transfer") + letter + QStringLiteral(".txt");
}

QString PageName(const QString& letter) {
    return letter + QStringLiteral(".htm");
}

QString WindowName(const QString& letter) {
    return QStringLiteral("htmlwindow") + letter + QStringLiteral(".txt");
}

QString ModelInFileName(const QString& model) {
    QString name = model;
    name.remove(QLatin1Char('/'));
    name.remove(QLatin1Char('\\'));
    while (name.contains(QLatin1String("..")))
        name.remove(QLatin1String(".."));
    return name;
}

bool IsLastUnloadFileName(const QString& model, const QString& letter, const QString& name) {
    const QString stem = ModelInFileName(model) + letter;
    if (letter.isEmpty() || !platform::IsPlainFileName(name) || !name.startsWith(stem)) return false;
    const QString rest = name.mid(stem.size());
    if (rest == QLatin1String(".ini") || rest == QLatin1String("f.ini")) return true;
    // The file of a job: "-", the job as the last-unload files write it, ".ini".
    if (!rest.startsWith(QLatin1Char('-')) || !rest.endsWith(QLatin1String(".ini")) || rest.size() <= 5)
        return false;
    for (const QChar c : QStringView(rest).sliced(1, rest.size() - 5)) {
        const bool plain = (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                           (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') ||
                           c == QLatin1Char('_') || c == QLatin1Char('%');
        if (!plain) return false;
    }
    return true;
}

bool IsReplacedFileName(const QString& name, const QString& model, bool html) {
    if (!html && (name == kLostReportName || name == kOwnerMarkName)) return true;
    for (const QChar c : series::ScheduleLetters(model)) {
        const QString letter(c);
        const bool replaced = html ? name == PageName(letter) || name == WindowName(letter)
                                   : name == DataFileNoteName(letter) || name == TransferNoteName(letter) ||
                                         IsLastUnloadFileName(model, letter, name);
        if (replaced) return true;
    }
    return false;
}

namespace {

// What stands at a path, not following a link: in the folder the run holds for a file of
// the logger's folder.
platform::FolderEntry EntryAt(const QString& path) {
    const LoggerFile at = LoggerFileOf(path);
    if (at.held) return at.folder.entry(at.name);
    const QFileInfo info(path);
    return platform::OutputFolder::Open(info.path()).entry(info.fileName());
}

QString Identity(quint64 device, quint64 inode) {
    return QString::number(device) + QLatin1Char(':') + QString::number(inode);
}

}  // namespace

QString ChangeFrom(const platform::FolderEntry& e, const QString& identity, qint64 size) {
    if (e.kind == platform::FolderEntry::Kind::None) return QStringLiteral("it is gone from its Folder");
    if (e.kind == platform::FolderEntry::Kind::Link)
        return QStringLiteral("a Symbolic Link stands at its name");
    if (e.kind != platform::FolderEntry::Kind::File || e.identity() != identity)
        return QStringLiteral("another File stands at its name");
    if (e.size < size) return QStringLiteral("it holds less than this Unload wrote");
    if (e.size > size) return QStringLiteral("it holds more than this Unload wrote");
    return QString();
}

namespace {

// The file, open for appending, as it stands now is what the run has written into it.
void NoteOpened(const QFile& file) {
    const platform::FolderEntry e = platform::EntryOfOpen(file);
    if (e.kind == platform::FolderEntry::Kind::File)
        gWritten.insert(file.fileName(), Written{e.device, e.inode, e.size, true});
}

}  // namespace

QString WrittenFileChange(const QString& path, const QFile* opened) {
    const auto w = gWritten.constFind(path);
    if (w == gWritten.cend()) return QString();
    if (!w->known) return QStringLiteral("a write to it went wrong");
    const QString identity = Identity(w->device, w->inode);
    if (opened)
        if (QString change = ChangeFrom(platform::EntryOfOpen(*opened), identity, w->size); !change.isEmpty())
            return change;
    return ChangeFrom(EntryAt(path), identity, w->size);
}

QString NotAsWrittenText(const QString& path, const QString& change) {
    return QStringLiteral("The File ") + path + QStringLiteral(" is not as this Unload wrote it (") + change +
           QLatin1Char(')');
}

QString OpenWrittenForReading(QFile& file, const QString& path, QIODevice::OpenMode extra, QString* change) {
    if (change) change->clear();
    const QString reason = OpenLoggerFileForReading(file, path, extra);
    if (!gWritten.contains(path)) return reason;
    // Nothing there, or anything refused there (a link), is a change too: the file the run
    // wrote is not at its name.
    const QString changed = WrittenFileChange(path, file.isOpen() ? &file : nullptr);
    if (changed.isEmpty()) return reason;
    file.close();
    if (change) *change = changed;
    return NotAsWrittenText(path, changed);
}

void NoteReplaced(const QString& path, const platform::OutputReplacement& file) {
    const platform::FolderEntry& e = file.written();
    if (e.kind == platform::FolderEntry::Kind::File)
        gWritten.insert(path, Written{e.device, e.inode, e.size, true});
}

QString RemoveWrittenFile(const QString& path) {
    const auto w = gWritten.constFind(path);
    if (w == gWritten.cend()) return QStringLiteral("Not written by this Unload");
    const platform::FolderEntry e = EntryAt(path);
    if (e.kind == platform::FolderEntry::Kind::None) return QString();
    if (e.kind != platform::FolderEntry::Kind::File || e.identity() != Identity(w->device, w->inode))
        return QStringLiteral("another File stands at its name");
    const LoggerFile at = LoggerFileOf(path);
    const QFileInfo info(path);
    const QString reason = at.held ? at.folder.remove(at.name)
                                   : platform::OutputFolder::Open(info.path()).remove(info.fileName());
    if (reason.isEmpty()) gWritten.remove(path);
    return reason;
}

void ForgetWrittenFiles() {
    gWritten.clear();
}

QString MdbWorkFile(int schedule) {
    return LoggerDir.isEmpty() ? QString() : MdbWorkFileIn(LoggerDir, schedule);
}

void NoteMdbWorkFile(int schedule) {
    if (!vms::IsSchedule(schedule)) return;
    const platform::FolderEntry e = LoggerFolder.entry(QStringLiteral("temp") + TempSuffix[schedule]);
    const bool file = e.kind == platform::FolderEntry::Kind::File;
    MdbWorkFileStood[schedule] = file ? e.identity() : QString();
    MdbWorkFileStoodSize[schedule] = file ? e.size : 0;
}

QString MdbWorkFileChange(int schedule) {
    if (!vms::IsSchedule(schedule) || MdbWorkFileStood[schedule].isEmpty()) return QString();
    return ChangeFrom(LoggerFolder.entry(QStringLiteral("temp") + TempSuffix[schedule]),
                      MdbWorkFileStood[schedule], MdbWorkFileStoodSize[schedule]);
}

QString MdbWorkFileIn(const QString& folder, int schedule) {
    if (!vms::IsSchedule(schedule)) return QString();
    return folder + QStringLiteral("temp") + TempSuffix[schedule];
}

QStringList MdbSetAsideNames(const QString& workFile) {
    if (workFile.isEmpty()) return {};
    return {workFile + QStringLiteral(".storing"), workFile + QStringLiteral(".storing2")};
}

bool WritesMdbWorkFile(int logger, int schedule) {
    return ValidIndex(logger, schedule) && vms::MdbOutput[logger] == QLatin1String("1") &&
           vms::CsvOutput[logger][schedule] != 0;
}

namespace {

const QByteArray kHeaderStart("Date,Time,");

}  // namespace

bool BeginsWithCsvHeader(const QString& path) {
    QFile file;
    // Never waiting on a pipe planted at the name, nor reading through a link.
    return platform::OpenOutputForReading(file, path).isEmpty() && file.isOpen() &&
           file.read(kHeaderStart.size()) == kHeaderStart;
}

bool BeginsWithCsvHeader(const platform::OutputFolder& folder, const QString& name) {
    QFile file;
    return folder.openForReading(file, name).isEmpty() && file.isOpen() &&
           file.read(kHeaderStart.size()) == kHeaderStart;
}

platform::OutputFolder HeldLoggerFolder() {
    if (LoggerDir.isEmpty()) return platform::OutputFolder();
    if (LoggerFolder.isOpen() && LoggerFolder.path() == LoggerDir) return LoggerFolder;
    return platform::OutputFolder::Open(LoggerDir);
}

platform::OutputFolder HeldHtmlFolder(QString* reason) {
    if (HtmlFolder.isOpen() && LoggerFolder.isOpen() && LoggerFolder.path() == LoggerDir &&
        HtmlFolder.path() == LoggerDir + QStringLiteral("html/"))
        return HtmlFolder;
    return HeldLoggerFolder().enter(QStringLiteral("html"), false, reason);
}

LoggerFile LoggerFileOf(const QString& path) {
    LoggerFile file;
    if (LoggerDir.isEmpty() || !path.startsWith(LoggerDir)) return file;
    static const QString kHtml = QStringLiteral("html/");
    QString rest = path.mid(LoggerDir.size());
    const bool inHtml = rest.startsWith(kHtml);
    if (inHtml) rest = rest.mid(kHtml.size());
    if (!platform::IsPlainFileName(rest) || rest.isEmpty()) return file;
    file.held = true;
    file.name = rest;
    file.folder = inHtml ? HeldHtmlFolder(&file.reason) : HeldLoggerFolder();
    if (!file.folder.isOpen() && file.reason.isEmpty()) file.reason = QStringLiteral("No folder");
    return file;
}

QString OpenLoggerFileForAppending(std::unique_ptr<QFile>& file, const QString& path, bool ownOnly) {
    const LoggerFile at = LoggerFileOf(path);
    if (!at.held) {
        file = std::make_unique<QFile>(path);
        const QString reason = platform::OpenOutputFile(
            *file, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered, ownOnly);
        if (reason.isEmpty()) NoteOpened(*file);
        return reason;
    }
    file = std::make_unique<platform::FolderFile>(path);
    const QString reason =
        at.folder.isOpen() ? at.folder.openForAppending(*file, at.name, ownOnly) : at.reason;
    if (reason.isEmpty()) NoteOpened(*file);
    return reason;
}

QString OpenLoggerFileForReading(QFile& file, const QString& path, QIODevice::OpenMode extra) {
    const LoggerFile at = LoggerFileOf(path);
    if (!at.held) return platform::OpenOutputForReading(file, path, extra);
    return at.folder.isOpen() ? at.folder.openForReading(file, at.name, extra) : at.reason;
}

QString HeldPathOf(const QString& path) {
    const LoggerFile at = LoggerFileOf(path);
    if (!at.held || !LoggerFolder.isOpen() || LoggerFolder.path() != LoggerDir) return path;
    // Only through a folder the run holds: a path through one opened just now would be gone
    // with it.
    for (const platform::OutputFolder& held : {LoggerFolder, HtmlFolder})
        if (held.isOpen() && held.sameAs(at.folder)) return held.heldPath(at.name);
    return path;
}

std::unique_ptr<platform::OutputReplacement> LoggerFileReplacement(const QString& path) {
    const LoggerFile at = LoggerFileOf(path);
    if (!at.held) return std::make_unique<platform::OutputReplacement>(path);
    return std::make_unique<platform::OutputReplacement>(at.folder, at.name, path, at.reason);
}

QString ReplaceLoggerFile(const QString& path, const QStringList& lines) {
    const auto file = LoggerFileReplacement(path);
    if (QString reason = file->open(); !reason.isEmpty()) return reason;
    if (!platform::WriteAll(file->device(), platform::JoinLines(lines))) return file->device().errorString();
    QString reason = file->commit();
    if (reason.isEmpty()) NoteReplaced(path, *file);
    return reason;
}

ReadBack ReadLoggerFileLines(const QString& path) {
    ReadBack read;
    const LoggerFile at = LoggerFileOf(path);
    QString reason = at.reason;
    const QFileInfo info(path);
    const platform::OutputFolder folder =
        at.held ? at.folder : platform::OutputFolder::Open(info.path(), &reason);
    if (!folder.isOpen()) {
        // A folder that is not there holds no file; one that stands and is refused is said.
        if (at.held || !platform::NothingAt(info.path()))
            read.reason = reason.isEmpty() ? QStringLiteral("No folder") : reason;
        return read;
    }
    QFile file;
    read.reason = folder.openForReading(file, at.held ? at.name : info.fileName());
    if (!read.reason.isEmpty() || !file.isOpen()) return read;
    // Judged as opened, not by a name another may have changed meanwhile.
    if (!platform::EntryOfOpen(file).ownFile()) {
        read.reason = platform::kNotOwnRefused;
        return read;
    }
    // One byte more than allowed tells a file larger than its kind ever is.
    const QByteArray bytes = file.read(platform::kMostSettingsFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        read.reason = file.errorString();
    else if (bytes.size() > platform::kMostSettingsFileBytes)
        read.reason = platform::TooLargeReason();
    else
        read.lines = platform::DecodeLines(bytes);
    return read;
}

void DropUnusableMdbWorkFile(int schedule) {
    if (!vms::IsSchedule(schedule)) return;
    const QString work = QStringLiteral("temp") + TempSuffix[schedule];
    const platform::OutputFolder folder = HeldLoggerFolder();
    // Only a plain file: a link in its place is refused when the work file is opened.
    for (const QString& name : MdbSetAsideNames(work) + QStringList{work}) {
        const platform::FolderEntry entry = folder.entry(name);
        if (entry.ownFile() && entry.size > 0 && !BeginsWithCsvHeader(folder, name)) folder.remove(name);
    }
}

void DropLeftReplacements(const QString& model) {
    const platform::OutputFolder folder = HeldLoggerFolder();
    if (!folder.isOpen()) return;
    // Only the names the program gives the new file of one it replaces there
    // (platform::NewFileName): a user's own file of that shape beside any other file stays.
    const platform::OutputFolder html = HeldHtmlFolder();
    for (const platform::OutputFolder* in : {&folder, &html}) {
        if (!in->isOpen()) continue;
        const QStringList names =
            QDir(in->heldPath(QString()))
                .entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
        for (const QString& name : names) {
            const QString of = platform::NameOfNewFile(name);
            if (!of.isEmpty() && IsReplacedFileName(of, model, in == &html) && in->entry(name).ownFile())
                (void)in->remove(name);
        }
    }
}

bool AppendBytes(QFile* file, QByteArrayView bytes) {
    if (!file || !file->isOpen()) return false;
    if (Watch.before) Watch.before(*file, bytes);
    const bool written = platform::WriteAll(*file, bytes) && file->flush();
    if (Watch.after) Watch.after(*file);
    if (const auto w = gWritten.find(file->fileName()); w != gWritten.end()) {
        w->size += bytes.size();
        w->known = w->known && written;
    }
    return written;
}

bool AppendText(QFile* file, const QString& text) {
    return AppendBytes(file, modLoggerBytes::Bytes(text));
}

void CutBack(QFile* file, qint64 size) {
    if (!file || !file->isOpen()) return;
    const bool cut = file->resize(size);
    if (Watch.after) Watch.after(*file);
    if (const auto w = gWritten.find(file->fileName()); w != gWritten.end()) {
        w->size = size;
        w->known = cut;
    }
}

bool OpenScheduleFiles(int logger, int schedule) {
    NewDataFile = false;
    if (!ValidIndex(logger, schedule)) return false;
    const bool jobBased = series::WritesJobStream(vms::Model[logger]);
    const bool rawStream = jobBased && vms::CsvOutput[logger][schedule] == 1;
    const QString dataPath = rawStream ? RawStreamFile() : DataFilePath[logger][schedule];

    auto fail = [&](const QString& error) {
        const QString text = error + QStringLiteral(" when creating ") + dataPath;
        if (ReportOpenErrors)
            modMessages::ShowMessage(text, text, QString(), QString(), modMessages::kCritical);
        else
            OpenErrorText = text;
        return false;
    };
    // The raw stream is read back: never a file of another user's at its name.
    if (const auto error = OpenAppend(DataSlot(logger, schedule), dataPath, rawStream)) return fail(*error);
    gMdbTempFile.reset();
    if (!rawStream && WritesMdbWorkFile(logger, schedule)) {
        DropUnusableMdbWorkFile(schedule);
        // The message names the data file; the reason names the file that failed.
        const QString work = MdbWorkFile(schedule);
        // Rows waiting in another user's file would never be stored: it is never written.
        if (const auto error = OpenAppend(gMdbTempFile, work, true))
            return fail(*error + QStringLiteral(" (") + work + QLatin1Char(')'));
    }
    if (vms::HtmlOutput[logger][schedule] == 1) {
        const QString htmlPath =
            LoggerDir + QStringLiteral("html/htmldata") + Letter(schedule) + QStringLiteral(".txt");
        if (const auto error = OpenAppend(HtmlSlot(logger, schedule), htmlPath))
            return fail(*error + QStringLiteral(" (") + htmlPath + QLatin1Char(')'));
    }
    NewDataFile = DataSlot(logger, schedule)->size() == 0;
    ScheduleFilesOpen = true;
    return true;
}

bool WriteCsvHeader(int logger, int schedule, bool filesAlreadyOpen) {
    if (!ValidIndex(logger, schedule)) return false;
    if (!filesAlreadyOpen && !OpenScheduleFiles(logger, schedule)) return false;
    const QString list = ChannelList(ScheduleProgramText, Letter(schedule));
    CsvHeader.clear();
    if (list.isEmpty()) {
        // Without a header the database cannot take the schedule's lines: no work file.
        if (!filesAlreadyOpen && gMdbTempFile && gMdbTempFile->size() == 0) {
            gMdbTempFile.reset();
            HeldLoggerFolder().remove(QStringLiteral("temp") + TempSuffix[schedule]);
        }
        return false;
    }
    const bool jobBased = series::IsJobSeries(vms::Model[logger]);
    const QString prefix = jobBased ? QStringLiteral("Date,Time,uSec,") : QStringLiteral("Date,Time,");
    CsvHeader = prefix + list.left(list.size() - 1) + kCrLf;
    ScheduleCsvHeaders[schedule] = CsvHeader;

    if (!jobBased && !filesAlreadyOpen && vms::ScheduleSelected[logger][schedule] == 1) {
        // Rows without their header could never reach the database: a header that cannot
        // be written fails the schedule's files like an open that failed, and what it left
        // goes.
        QFile* data = DataFile(logger, schedule);
        QFile* work = gMdbTempFile.get();
        const qint64 dataSize = data ? data->size() : 0;
        const qint64 workSize = work ? work->size() : 0;
        QFile* failed = nullptr;
        if (NewDataFile && !AppendText(data, CsvHeader)) failed = data;
        // Into a work file whose rows wait too: this unload's rows go under their own header.
        else if (work && !AppendText(work, CsvHeader))
            failed = work;
        if (failed) {
            const QString text = (failed->isOpen() ? failed->errorString() : QStringLiteral("Not open")) +
                                 QStringLiteral(" when writing to ") + failed->fileName();
            CutBack(data, dataSize);
            CutBack(work, workSize);
            ScheduleFilesOpen = false;
            if (ReportOpenErrors)
                modMessages::ShowMessage(text, text, QString(), QString(), modMessages::kCritical);
            else
                OpenErrorText = text;
            return false;
        }
    }
    return true;
}

bool WriteReplayHeader(int logger, int schedule) {
    if (!ValidIndex(logger, schedule)) return false;
    if (!OpenScheduleFiles(logger, schedule)) return false;
    if (!NewDataFile) return false;
    const QString mapType =
        vms::Model[logger].contains(QLatin1Char('4')) ? QStringLiteral("vx4xx") : QStringLiteral("vx7xx");
    ReplayDate = QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));

    QFile* file = DataFile(logger, schedule);
    auto line = [file](const QString& text) { return AppendText(file, text + kCrLf); };
    // The Type line lacks its closing ">": the readers of replay files know it that way.
    const QString head[] = {
        QStringLiteral("<Descriptor>"),
        QStringLiteral("<Site>") + vms::Description[logger] + QStringLiteral("</Site>"),
        QStringLiteral("<File>") + DataFilePath[logger][schedule] + QStringLiteral("</File>"),
        QStringLiteral("<Description>veloMiner koHaul Replay File</Description>"),
        QStringLiteral("<Crypt>No</Crypt>"),
        QStringLiteral("<Type></Data></Type"),
        QStringLiteral("<Data_CRC>0000</Data_CRC>"),
        QStringLiteral("<Date>") + ReplayDate + QStringLiteral("</Date>"),
        QStringLiteral("</Descriptor>"),
        QString(),
        QString(),
        QStringLiteral("<IDATA_MAP type=\"") + mapType + QStringLiteral("\">"),
    };
    for (const QString& text : head)
        if (!line(text)) return false;
    const auto map = MapLine(logger);
    if (!map || !line(*map)) return false;
    for (const QString& text :
         {QStringLiteral("</IDATA_MAP>"), QString(), QString(), QStringLiteral("<ALL_DATA>")})
        if (!line(text)) return false;
    return true;
}

void CloseScheduleFiles() {
    for (auto* table : {&gDataFiles, &gHtmlDataFiles})
        for (auto& row : *table)
            for (auto& file : row)
                file.reset();
    gMdbTempFile.reset();
}

}  // namespace modScheduleFiles
