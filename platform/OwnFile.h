#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A small file that the program wrote into a folder others may write to, read back without
// trusting what stands there: the folders below the base are entered one at a time without
// following a link, the file is opened without following one and without waiting on it,
// and only a plain file of this user, of at most a given size, is read.
namespace platform {

struct OwnFileRead {
    enum class State {
        NoFolder,       // a folder of the levels does not exist
        FolderRefused,  // a level is a symbolic link, or no folder
        NoFile,         // the folders stand, the file does not
        Read,           // bytes holds the file
        OthersFile,     // a plain file of another user stands at the name
        FileRefused     // something else stands at the name (reason says what)
    };
    State state = State::NoFolder;
    QByteArray bytes;
    QString reason;
};

// The file `name` in the folder of levels (single names) below base (the user's own
// folder, ending in "/" or not).
OwnFileRead ReadOwnFile(const QString& base, const QStringList& levels, const QString& name, qint64 maxBytes);

// The user's own plain file at the path, reached a folder at a time (platform/PathWalk.h: a
// link of the user's own followed, another user's, at the name or on the way, refused): its
// path with every link resolved, to hand to a program that opens it by its path. Empty, with
// why in *why, when anything else stands there (another user's file or link, a pipe, a
// folder) or nothing does, and when its folder, or one on the way, may be changed by another
// user (platform::FolderRefusal), who could put theirs at the name before it is opened.
QString OwnPlainFilePath(const QString& path, QString* why);

}  // namespace platform
