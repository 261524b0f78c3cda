#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <memory>

// A folder of the output tree held open, so that what is done in it later (a file looked
// at, cut back, deleted, moved or read, a database opened) happens in that folder, by name,
// whatever its path names by then: someone who can write in the folder above may have put a
// link or another folder in its place. No name is ever followed when it is a link, and a
// folder inside (html/) is entered the same way.
namespace platform {

// What stands at a name in a folder, not following a link.
struct FolderEntry {
    enum class Kind { None, File, Link, Folder, Other };
    Kind kind = Kind::None;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    quint64 owner = 0;
    quint64 links = 0;
    unsigned mode = 0;  // the permission bits

    // A plain file of the user the program runs as.
    bool ownFile() const;
    // Which file it is: "device:inode", "0:0" for nothing.
    QString identity() const;
};

// What an open file is (Kind::None when it is not open or cannot be looked at).
FolderEntry EntryOfOpen(const QFile& file);

// A check of bytes given in any pieces: the same bytes in the same order give the same
// value, a change almost surely another. Cheap enough for every byte a transfer writes;
// it tells a file someone changed from the one left, it protects nothing against someone
// who makes a file to match.
class ByteCheck {
public:
    void add(QByteArrayView bytes);
    qint64 size() const { return size_; }
    // 16 hex digits.
    QString text() const;

private:
    void mix(quint64 word);

    quint64 state_ = 0x9e3779b97f4a7c15ULL;
    quint64 partial_ = 0;  // the bytes of an unfinished word
    int partialBytes_ = 0;
    qint64 size_ = 0;
};

class OutputFolder {
public:
    OutputFolder() = default;

    // The folder at the path as it stands now (links on the way to it followed: the path is
    // the user's own). Closed when it cannot be opened, with the reason in *reason.
    static OutputFolder Open(const QString& path, QString* reason = nullptr);

    bool isOpen() const { return static_cast<bool>(handle_); }
    // The path it was opened by, ending in "/": for messages.
    const QString& path() const { return path_; }
    // The same folder as the other (both open).
    bool sameAs(const OutputFolder& other) const;

    // The folder of that name inside, made when missing when `make`; never through a link,
    // and it must be writable. Closed on failure, with the reason in *reason.
    OutputFolder enter(const QString& name, bool make = false, QString* reason = nullptr) const;

    FolderEntry entry(const QString& name) const;
    // Opens the plain file at the name for reading, never through a link and never waiting
    // on it (a pipe), with the extra modes given. Empty when opened, or when nothing is there
    // (the file then stays closed); else the reason.
    QString openForReading(QFile& file, const QString& name, QIODevice::OpenMode extra = {}) const;
    // Up to `most` bytes of the plain file at the name from the offset on, into *bytes:
    // empty when read, else the reason.
    QString read(const QString& name, qint64 offset, qint64 most, QByteArray* bytes) const;
    // The plain file at the name back to `size` bytes, on the disk before it returns.
    QString cut(const QString& name, qint64 size) const;
    // The entry at the name goes (a link itself, never what it points at).
    QString remove(const QString& name) const;
    // The plain file `from` takes the name `to` in one step, never replacing what stands
    // there; on the disk before it returns.
    QString move(const QString& from, const QString& to) const;
    // The plain file `from` takes the name `to`, replacing what stands there (a link is
    // replaced, never followed); on the disk before it returns.
    QString rename(const QString& from, const QString& to) const;
    // The file at the name replaced whole by the bytes: a new file in the folder takes the
    // name (a link there is replaced, never written through); on the disk before it returns.
    QString replace(const QString& name, QByteArrayView bytes) const;
    // A new plain file of the name, which must be free, opened for writing, with the
    // permissions given (0: the usual ones for a new file); -1 with the reason when it cannot
    // be made.
    int create(const QString& name, QString* reason, unsigned mode = 0) const;
    // The plain file at the name opened for writing in place, never through a link; -1 with
    // the reason when it cannot be.
    int openForWriting(const QString& name, QString* reason) const;
    // Opens the plain file at the name to append to it (and to read it; never truncated),
    // made when missing: never through a link, never waiting on it (a pipe), and with
    // ownOnly never a file of another user. Empty when it worked, else the reason.
    QString openForAppending(QFile& file, const QString& name, bool ownOnly = false) const;
    // The plain file's contents, or the folder's entries, on the disk.
    QString syncFile(const QString& name) const;
    QString sync() const;

    // The name as a library that takes only a path opens it: through the folder held, never
    // by the folder's path again.
    QString heldPath(const QString& name) const;

private:
    struct Handle;
    std::shared_ptr<Handle> handle_;
    QString path_;
};

// A file opened through a held folder, named by the path the user knows it by: a file opened
// on a descriptor has no name of its own, and messages (and what follows a file's appends)
// name it by that path.
class FolderFile : public QFile {
public:
    explicit FolderFile(const QString& path) : QFile(path), path_(path) {}
    QString fileName() const override { return path_; }

private:
    QString path_;
};

// The names of the new files a folder's files are replaced through until they take their
// name (".A.htm.kohaul-new-1f2e3d4c" for "A.htm"): no user names a file so, and a run cut
// short leaves only such names behind, which the next one may remove.
QString NewFileName(const QString& name);
// The name of the file a new file of that name would replace; empty for any other name.
QString NameOfNewFile(const QString& newFile);

// A plain file of the user's own is one the program may trust as it stands; a message names
// anything else at a name it reads back.
inline const QString kNotOwnRefused = QStringLiteral("Not the user's own plain file, refused");

}  // namespace platform
