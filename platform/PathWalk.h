#pragma once

#include <QByteArray>
#include <QString>

#include "platform/PathWalkCore.h"

// A path reached a folder at a time, never by the system's own resolution, which follows
// every symbolic link on the way: a folder others may write to (a shared install folder,
// or the folder it stands in) may hold their link at any name, and a link of another user
// leads wherever they like, into the user's own files. So each folder is entered from the
// one before without following a link; a link of the user's own, made on purpose, is
// followed (as the system's own links, root's, on the way: /lib, /var/run), at most
// kMostLinks of them; a link of another user, on the way or at the last name, refuses the
// path.
namespace platform {

inline constexpr int kMostLinks = walk::kMostLinks;

// The reason a path is refused for another user's link on the way to it, naming the link.
QString OthersLinkOnTheWay(const QString& link);
// The reason is one of another user's link (on the way or at the name, kNotOwnRefused).
bool RefusedAsOthers(const QString& reason);

// The folder a path's last name stands in, held open, and that name: what is done there
// (a file opened, made, renamed or removed) is done through the folder held, by the name,
// whatever the path names by then.
class WalkedName {
public:
    WalkedName() = default;
    ~WalkedName();
    WalkedName(WalkedName&& other) noexcept;
    WalkedName& operator=(WalkedName&& other) noexcept;
    WalkedName(const WalkedName&) = delete;
    WalkedName& operator=(const WalkedName&) = delete;

    bool ok() const { return folder_ >= 0; }
    // The folder, open only to reach names in it (O_PATH).
    int folder() const { return folder_; }
    // The last name, a single name, never "." or "..".
    const QByteArray& name() const { return name_; }
    // Not reached: the system's reason (errno); ENOENT when a folder on the way is missing.
    // 0 when refused for another user's link.
    int error() const { return error_; }
    // Not reached: why, as a message says it.
    const QString& reason() const { return reason_; }

private:
    friend class PathWalker;
    int folder_ = -1;
    QByteArray name_;
    int error_ = 0;
    QString reason_;
};

// The folder the path's last name stands in, and the name. With followName a link of the
// user's own at the name is followed to the name it leads to (in its own folder); else the
// name stays as it is, whatever stands there (to remove or rename a link itself).
WalkedName WalkToName(const QString& path, bool followName = true);
// The folder the path names itself (its name "."), every folder on the way made when
// missing with `make`, with the usual permissions for a new folder.
WalkedName WalkToFolder(const QString& path, bool make = false);

// A descriptor of the folder held that can be read and synced (the folder's entries); -1
// when it cannot be opened so. The caller closes it.
int OpenHeldFolder(int folder);

}  // namespace platform
