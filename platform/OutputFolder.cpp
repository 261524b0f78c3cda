// file-door-file: the held folder of a run: files made O_EXCL|O_NOFOLLOW, renamed, cut and removed by
// name through the folder held open, never by a path the system resolves again.
#include "platform/OutputFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QRandomGenerator>
#include <cerrno>
#include <cstring>

#include "platform/OutputFile.h"
#include "platform/PathWalk.h"
#include "platform/TextFile.h"

namespace platform {

namespace {

// The system's text for an errno value, decoded in the local 8-bit encoding; each failing system
// call below returns it as the reason.
QString SystemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray Name(const QString& name) {
    return QFile::encodeName(name);
}

// A name of an entry of the folder itself: never a path, "." or "..".
bool Valid(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && IsPlainFileName(name);
}

// Reports a link as Link only when the stat did not follow it, as entry's AT_SYMLINK_NOFOLLOW
// does. The mode keeps the permission, setuid, setgid and sticky bits and drops the type: 0100644
// becomes 0644.
FolderEntry EntryOf(const struct stat& st) {
    FolderEntry e;
    if (S_ISREG(st.st_mode))
        e.kind = FolderEntry::Kind::File;
    else if (S_ISLNK(st.st_mode))
        e.kind = FolderEntry::Kind::Link;
    else if (S_ISDIR(st.st_mode))
        e.kind = FolderEntry::Kind::Folder;
    else
        e.kind = FolderEntry::Kind::Other;
    e.device = st.st_dev;
    e.inode = st.st_ino;
    e.size = st.st_size;
    e.owner = st.st_uid;
    e.links = st.st_nlink;
    e.mode = st.st_mode & 07777;
    return e;
}

// The reason nothing may be read or written at the name, as the entry shows it: a link, or
// anything but a plain file. Empty for a plain file, and for nothing there: what failed at a
// free name (a folder that may not be written, a name too long) the system's reason says.
QString RefusalOf(const FolderEntry& e) {
    // No default: Folder and Other leave the switch and get kNotAFileRefused below.
    switch (e.kind) {
        case FolderEntry::Kind::Link:
            return kSymbolicLinkRefused;
        case FolderEntry::Kind::File:
        case FolderEntry::Kind::None:
            return QString();
        case FolderEntry::Kind::Folder:
        case FolderEntry::Kind::Other:
            break;
    }
    return kNotAFileRefused;
}

// Why an opened descriptor is no plain file to use: the system's reason when it cannot be
// looked at, else the refusal of anything but a plain file. Empty for a plain file.
QString NotAPlainFile(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return SystemReason(errno);
    return S_ISREG(st.st_mode) ? QString() : kNotAFileRefused;
}

// The usual permissions of a new file: 0666 less the umask.
mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Rotates the word left; mix only calls it with 31 bits.
quint64 Rotate(quint64 x, int bits) {
    return (x << bits) | (x >> (64 - bits));
}

}  // namespace

// True only for a plain file whose owner is the effective user; a link or folder the user owns is
// not an own file.
bool FolderEntry::ownFile() const {
    return kind == Kind::File && owner == static_cast<quint64>(::geteuid());
}

// Describes the file the open descriptor refers to, whatever its name holds now. A closed file or
// a failed fstat gives an empty entry of kind None.
FolderEntry EntryOfOpen(const QFile& file) {
    struct stat st {};
    if (!file.isOpen() || ::fstat(static_cast<int>(file.handle()), &st) != 0) return FolderEntry();
    return EntryOf(st);
}

// "device:inode", e.g. device 2049 and inode 131 give "2049:131". An entry of kind None gives
// "0:0", so two missing entries have the same identity.
QString FolderEntry::identity() const {
    if (kind == Kind::None) return QStringLiteral("0:0");
    return QString::number(device) + QLatin1Char(':') + QString::number(inode);
}

// Folds one 64-bit word into the state by multiplying, rotating by 31, multiplying and adding. The
// result depends on the order of the words.
void ByteCheck::mix(quint64 word) {
    state_ = Rotate(state_ ^ (word * 0x87c37b91114253d5ULL), 31) * 0x4cf5ad432745937fULL + 0x52dce729ULL;
}

// Leftover bytes (fewer than 8) wait in partial_, and the next call tops them up first. Each mixed
// word is then eight consecutive bytes of the stream however the bytes were split across calls.
// For example, adding 5 then 6 bytes leaves 5 waiting, then fills 3, mixes that word and leaves 3
// waiting.
void ByteCheck::add(QByteArrayView bytes) {
    const char* p = bytes.data();
    qsizetype n = bytes.size();
    size_ += n;
    // Runs only when an earlier call left some bytes waiting.
    while (n > 0 && partialBytes_ > 0 && partialBytes_ < 8) {
        partial_ |= static_cast<quint64>(static_cast<unsigned char>(*p++)) << (8 * partialBytes_++);
        --n;
    }
    if (partialBytes_ == 8) {
        mix(partial_);
        partial_ = 0;
        partialBytes_ = 0;
    }
    // memcpy reads each whole word without needing p to be aligned.
    for (; n >= 8; n -= 8, p += 8) {
        quint64 word = 0;
        std::memcpy(&word, p, 8);
        mix(word);
    }
    // A tail shorter than a word stays for the next add, or for text().
    for (; n > 0; --n)
        partial_ |= static_cast<quint64>(static_cast<unsigned char>(*p++)) << (8 * partialBytes_++);
}

// Folds in the state, the still unmixed partial word and the total size, then runs three shift-xor
// and multiply rounds. The size keeps "a" and "a\0" apart, since both leave partial_ at 0x61. The
// result is 16 hex digits, zero-padded.
QString ByteCheck::text() const {
    quint64 h = state_ ^ partial_ ^ (static_cast<quint64>(size_) * 0x9e3779b97f4a7c15ULL);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return QStringLiteral("%1").arg(h, 16, 16, QLatin1Char('0'));
}

// Owns the folder's descriptor. Copies of an OutputFolder share one Handle through shared_ptr, so
// the descriptor closes when the last copy goes.
struct OutputFolder::Handle {
    explicit Handle(int descriptor) : fd(descriptor) {}
    ~Handle() { ::close(fd); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    int fd;
};

// On failure the returned folder has no handle and *reason says why. path_ always ends in "/", so
// enter and heldPath can append a name to it.
OutputFolder OutputFolder::Open(const QString& path, QString* reason) {
    OutputFolder folder;
    // Reached a folder at a time: another user's link on the way is refused, never followed.
    const WalkedName at = WalkToFolder(path);
    if (!at.ok()) {
        if (reason) *reason = at.reason();
        return folder;
    }
    const int fd = OpenHeldFolder(at.folder());
    if (fd < 0) {
        if (reason) *reason = SystemReason(errno);
        return folder;
    }
    folder.handle_ = std::make_shared<Handle>(fd);
    folder.path_ = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    return folder;
}

// Compares device and inode of the two held descriptors, so folders reached by different paths are
// the same when they are one folder. Gives false when either is not open or fstat fails.
bool OutputFolder::sameAs(const OutputFolder& other) const {
    struct stat a {};
    struct stat b {};
    return isOpen() && other.isOpen() && ::fstat(handle_->fd, &a) == 0 &&
           ::fstat(other.handle_->fd, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// mkdirat accepts EEXIST, so an existing folder is entered too. O_NOFOLLOW with O_DIRECTORY
// refuses a link or anything but a folder, and a link gets the link reason.
OutputFolder OutputFolder::enter(const QString& name, bool make, QString* reason) const {
    OutputFolder folder;
    auto fail = [&](const QString& why) {
        if (reason) *reason = why;
        return OutputFolder();
    };
    if (!isOpen()) return fail(QStringLiteral("No folder"));
    if (!Valid(name)) return fail(QStringLiteral("Not a folder name"));
    const QByteArray n = Name(name);
    if (make && ::mkdirat(handle_->fd, n.constData(), 0777) != 0 && errno != EEXIST)
        return fail(SystemReason(errno));
    const int fd = ::openat(handle_->fd, n.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        return fail(entry(name).kind == FolderEntry::Kind::Link ? kSymbolicLinkRefused : SystemReason(error));
    }
    folder.handle_ = std::make_shared<Handle>(fd);
    folder.path_ = path_ + name + QLatin1Char('/');
    // Writability is checked only when making. On failure the new handle goes out of scope with
    // `folder`, which closes its descriptor.
    if (make && ::faccessat(fd, ".", W_OK | X_OK, 0) != 0) return fail(SystemReason(errno));
    return folder;
}

// Does not follow a link, so a link is reported as one and not as its target. A closed folder, an
// invalid name or a missing entry all give kind None.
FolderEntry OutputFolder::entry(const QString& name) const {
    struct stat st {};
    if (!isOpen() || !Valid(name) ||
        ::fstatat(handle_->fd, Name(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return FolderEntry();
    return EntryOf(st);
}

// A missing name gives an empty reason with the file left closed; callers tell it apart by isOpen.
// O_NONBLOCK keeps a pipe from holding the open up. The flag is cleared after the check, so reads
// wait normally.
QString OutputFolder::openForReading(QFile& file, const QString& name, QIODevice::OpenMode extra) const {
    if (!isOpen()) return QStringLiteral("No folder");
    if (!Valid(name)) return kNotAFileRefused;
    const int fd =
        ::openat(handle_->fd, Name(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) return QString();
        const QString refused = RefusalOf(entry(name));
        return refused.isEmpty() ? SystemReason(error) : refused;
    }
    if (const QString refused = NotAPlainFile(fd); !refused.isEmpty()) {
        ::close(fd);
        return refused;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly | extra, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return file.errorString();
    }
    return QString();
}

// Reads at most `most` bytes from offset. Unlike openForReading, a missing file is reported as
// ENOENT's reason.
QString OutputFolder::read(const QString& name, qint64 offset, qint64 most, QByteArray* bytes) const {
    QFile file;
    if (QString reason = openForReading(file, name); !reason.isEmpty()) return reason;
    if (!file.isOpen()) return SystemReason(ENOENT);
    if (offset > 0 && !file.seek(offset)) return file.errorString();
    *bytes = file.read(most);
    return file.error() == QFileDevice::NoError ? QString() : file.errorString();
}

// O_EXCL fails when anything stands at the name, a link too, so only a new file is returned. A
// mode of 0 means the usual new-file mode. The caller owns and closes the descriptor.
int OutputFolder::create(const QString& name, QString* reason, unsigned mode) const {
    auto fail = [reason](const QString& why) {
        if (reason) *reason = why;
        return -1;
    };
    if (!isOpen()) return fail(QStringLiteral("No folder"));
    if (!Valid(name)) return fail(kNotAFileRefused);
    const int fd =
        ::openat(handle_->fd, Name(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                 mode != 0 ? static_cast<mode_t>(mode) : NewFileMode());
    return fd >= 0 ? fd : fail(SystemReason(errno));
}

// Neither creates nor truncates. The caller closes the descriptor it gets.
int OutputFolder::openForWriting(const QString& name, QString* reason) const {
    auto fail = [reason](const QString& why) {
        if (reason) *reason = why;
        return -1;
    };
    if (!isOpen()) return fail(QStringLiteral("No folder"));
    if (!Valid(name)) return fail(kNotAFileRefused);
    const int fd =
        ::openat(handle_->fd, Name(name).constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        const QString refused = RefusalOf(entry(name));
        return fail(refused.isEmpty() ? SystemReason(error) : refused);
    }
    if (const QString refused = NotAPlainFile(fd); !refused.isEmpty()) {
        ::close(fd);
        return fail(refused);
    }
    return fd;
}

// Creates a missing file with 0666 less the umask. It opens read-write, so the appended file can
// be read back through the same QFile. With ownOnly, another user's file is refused with
// kNotOwnRefused.
QString OutputFolder::openForAppending(QFile& file, const QString& name, bool ownOnly) const {
    if (!isOpen()) return QStringLiteral("No folder");
    if (!Valid(name)) return kNotAFileRefused;
    const int fd = ::openat(handle_->fd, Name(name).constData(),
                            O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        const QString refused = RefusalOf(entry(name));
        return refused.isEmpty() ? SystemReason(error) : refused;
    }
    struct stat st {};
    QString reason;
    if (::fstat(fd, &st) != 0)
        reason = SystemReason(errno);
    else if (!S_ISREG(st.st_mode))
        reason = kNotAFileRefused;
    else if (ownOnly && st.st_uid != ::geteuid())
        reason = kNotOwnRefused;
    if (!reason.isEmpty()) {
        ::close(fd);
        return reason;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Unbuffered: what a failed write left is never written later, past a cut back.
    if (!file.open(fd, QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered,
                   QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return file.errorString();
    }
    return QString();
}

// Cuts the file to size bytes and puts it on the disk. A missing name fails, since openForWriting
// does not create.
QString OutputFolder::cut(const QString& name, qint64 size) const {
    QString reason;
    const int fd = openForWriting(name, &reason);
    if (fd < 0) return reason;
    if (::ftruncate(fd, size) != 0 || ::fsync(fd) != 0) reason = SystemReason(errno);
    ::close(fd);
    return reason;
}

// A missing name counts as removed, so removing twice does no harm. unlinkat with flag 0 removes a
// link itself, never its target, and fails on a folder.
QString OutputFolder::remove(const QString& name) const {
    if (!isOpen()) return QStringLiteral("No folder");
    if (!Valid(name)) return kNotAFileRefused;
    if (::unlinkat(handle_->fd, Name(name).constData(), 0) != 0 && errno != ENOENT)
        return SystemReason(errno);
    return QString();
}

// Only a plain file is moved, and never over anything at `to`. The folder is synced so the new
// name is on the disk.
QString OutputFolder::move(const QString& from, const QString& to) const {
    if (!isOpen()) return QStringLiteral("No folder");
    if (!Valid(from) || !Valid(to)) return kNotAFileRefused;
    const FolderEntry source = entry(from);
    if (source.kind == FolderEntry::Kind::None) return SystemReason(ENOENT);
    if (const QString refused = RefusalOf(source); !refused.isEmpty()) return refused;
    if (::renameat2(handle_->fd, Name(from).constData(), handle_->fd, Name(to).constData(),
                    RENAME_NOREPLACE) != 0) {
        const int error = errno;
        // A file system that cannot refuse to replace: the name is checked first instead.
        if (error != EINVAL) return SystemReason(error);
        if (entry(to).kind != FolderEntry::Kind::None) return SystemReason(EEXIST);
        if (::renameat(handle_->fd, Name(from).constData(), handle_->fd, Name(to).constData()) != 0)
            return SystemReason(errno);
    }
    return sync();
}

// Unlike move, replaces whatever stands at `to`; only the source is checked.
// OutputReplacement::commit relies on this to take the name.
QString OutputFolder::rename(const QString& from, const QString& to) const {
    if (!isOpen()) return QStringLiteral("No folder");
    if (!Valid(from) || !Valid(to)) return kNotAFileRefused;
    if (const QString refused = RefusalOf(entry(from)); !refused.isEmpty()) return refused;
    if (::renameat(handle_->fd, Name(from).constData(), handle_->fd, Name(to).constData()) != 0)
        return SystemReason(errno);
    return sync();
}

// LinkAtName::Replaced: a link at the name is replaced by the new file, not refused.
QString OutputFolder::replace(const QString& name, QByteArrayView bytes) const {
    if (!isOpen()) return QStringLiteral("No folder");
    if (!Valid(name)) return kNotAFileRefused;
    OutputReplacement file(*this, name, path_ + name, QString(), LinkAtName::Replaced);
    if (QString reason = file.open(); !reason.isEmpty()) return reason;
    if (!WriteAll(file.device(), bytes)) return file.device().errorString();
    return file.commit();
}

// ELOOP is what O_NOFOLLOW gives for a link. Only a plain file is fsynced; a pipe or device opened
// here gives an empty reason.
QString OutputFolder::syncFile(const QString& name) const {
    if (!isOpen()) return QStringLiteral("No folder");
    if (!Valid(name)) return kNotAFileRefused;
    const int fd =
        ::openat(handle_->fd, Name(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // Nothing there, or a link: nothing of the program's to put on the disk.
    if (fd < 0) return errno == ENOENT || errno == ELOOP ? QString() : SystemReason(errno);
    struct stat st {};
    QString reason;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::fsync(fd) != 0) reason = SystemReason(errno);
    ::close(fd);
    return reason;
}

// fsync on the folder's descriptor puts its created, renamed and removed names on the disk.
QString OutputFolder::sync() const {
    if (!isOpen()) return QStringLiteral("No folder");
    return ::fsync(handle_->fd) == 0 ? QString() : SystemReason(errno);
}

// The path works only while this folder's handle stays open. The name is appended as given.
QString OutputFolder::heldPath(const QString& name) const {
    if (!isOpen()) return QString();
    return QStringLiteral("/proc/self/fd/%1/").arg(handle_->fd) + name;
}

namespace {
// The mark between a file's name and the random digits of its new file.
const QString kNewFileMark = QStringLiteral(".kohaul-new-");
}  // namespace

// "." + name + mark + 8 hex digits of a random 32-bit number. For "a.txt" and the number 0x1f,
// that is ".a.txt", the mark, then "0000001f". The leading dot hides it from plain listings.
QString NewFileName(const QString& name) {
    return QLatin1Char('.') + name + kNewFileMark +
           QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

// The reverse of NewFileName: the original name, or empty for anything else. lastIndexOf lets a
// name that itself holds the mark still parse, and mark <= 1 refuses an empty name. For ".a.txt" +
// mark + "0000001f", the mark sits at 6 and mid(1, 5) gives "a.txt". The digits must be exactly 8
// lowercase hex digits.
QString NameOfNewFile(const QString& newFile) {
    const qsizetype mark = newFile.lastIndexOf(kNewFileMark);
    if (!newFile.startsWith(QLatin1Char('.')) || mark <= 1) return QString();
    const QString digits = newFile.mid(mark + kNewFileMark.size());
    if (digits.size() != 8) return QString();
    for (const QChar c : digits)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return QString();
    const QString name = newFile.mid(1, mark - 1);
    return Valid(name) ? name : QString();
}

}  // namespace platform
