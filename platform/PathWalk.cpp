/*
 * Bridges the Qt-free walk to the programs: each path is encoded to file-name bytes, walked by
 * walk::ToName or walk::ToFolder, and the Reached result becomes a WalkedName that owns the held
 * folder descriptor and carries a message reason. Refusal reasons made here are the ones
 * RefusedAsOthers recognizes.
 */
#include "platform/PathWalk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/OutputFolder.h"
#include "platform/PathWalkCore.h"

namespace platform {

namespace {

// Shared by OthersLinkOnTheWay and RefusedAsOthers, so a reason built by one is recognized by the
// other.
const QString kOnTheWay = QStringLiteral(" on the way is another user's link, refused");

QString SystemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace

// The walk's end as the programs hold it: the reason a refusal gives as a message says it.
class PathWalker {
public:
    static WalkedName From(walk::Reached reached) {
        WalkedName into;
        if (!reached.ok()) {
            into.error_ = reached.error;
            // A plain failure gives the errno text; a refusal at the last name gives
            // kNotOwnRefused; one on the way names the link, e.g. "/srv/x" becomes "/srv/x on the
            // way is another user's link, refused".
            into.reason_ =
                !reached.othersLink ? SystemReason(reached.error)
                : reached.atName
                    ? kNotOwnRefused
                    : OthersLinkOnTheWay(QFile::decodeName(QByteArray::fromStdString(reached.refusedAt)));
            return into;
        }
        // Exchanging leaves -1 behind, so Reached's destructor does not close the descriptor now
        // owned here.
        into.folder_ = std::exchange(reached.folder, -1);
        into.name_ = QByteArray::fromStdString(reached.name);
        return into;
    }
};

QString OthersLinkOnTheWay(const QString& link) {
    return link + kOnTheWay;
}

bool RefusedAsOthers(const QString& reason) {
    return reason == kNotOwnRefused || reason.endsWith(kOnTheWay);
}

WalkedName::~WalkedName() {
    if (folder_ >= 0) ::close(folder_);
}

WalkedName::WalkedName(WalkedName&& other) noexcept
    : folder_(std::exchange(other.folder_, -1)),
      name_(std::move(other.name_)),
      error_(other.error_),
      reason_(std::move(other.reason_)) {}

WalkedName& WalkedName::operator=(WalkedName&& other) noexcept {
    if (this != &other) {
        // The descriptor held is closed before another is taken, else it would leak.
        if (folder_ >= 0) ::close(folder_);
        folder_ = std::exchange(other.folder_, -1);
        name_ = std::move(other.name_);
        error_ = other.error_;
        reason_ = std::move(other.reason_);
    }
    return *this;
}

WalkedName WalkToName(const QString& path, bool followName) {
    return PathWalker::From(walk::ToName(QFile::encodeName(path).toStdString(), followName));
}

WalkedName WalkToFolder(const QString& path, bool make) {
    return PathWalker::From(walk::ToFolder(QFile::encodeName(path).toStdString(), make));
}

int OpenHeldFolder(int folder) {
    // Opening "." through the held folder reaches that same folder, not whatever the path names by
    // now.
    return ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace platform
