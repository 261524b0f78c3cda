// A fixture of scripts/check-file-writes (never compiled): each line marked "expect" holds a
// call the check must name, by the rule given; it must name no other line.
#include <QFile>
#include <QSaveFile>
#include <fstream>

void Offenders(const QString& path, int fd, int folder, const char* p, QProcess& process) {
    QFile log(path);
    log.open(QIODevice::WriteOnly | QIODevice::Append);  // expect: qfile-write-open
    log.open(QIODevice::ReadOnly);
    log.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
    auto made = std::make_unique<QFile>(path);
    made->open(QIODevice::ReadWrite);  // expect: qfile-write-open
    QSaveFile save(path);              // expect: qsavefile
    std::ofstream out(path);           // expect: ofstream
    std::fstream both(path);           // expect: ofstream
    std::ifstream in(path);
    FILE* appended = fopen(p, "a");  // expect: fopen-write
    FILE* changed = fopen(p, "r+");  // expect: fopen-write
    FILE* read = fopen(p, "rb");
    ::open(p, O_WRONLY | O_CREAT, 0600);  // expect: open-create
    ::open(p, O_RDONLY | O_NOFOLLOW);
    ::openat(folder, "x",  // expect: open-create
             O_RDWR | O_TRUNC);
    creat(p, 0600);                                       // expect: open-create
    QFile::copy(path, path + ".bak");                     // expect: qfile-static
    QFile::rename(path, "b");                             // expect: qfile-static
    if (!QFile::remove(path)) return;                     // expect: qfile-static
    QFile::setPermissions(path, QFileDevice::ReadOwner);  // expect: qfile-static
    log.remove();                                         // expect: qfile-member
    log.setPermissions(QFileDevice::ReadOwner);           // expect: qfile-member
    made->rename(path + ".old");                          // expect: qfile-member
    QFile(path).remove();                                 // expect: qfile-member
    QDir().rmdir(path);                                   // expect: qdir
    QDir(path).removeRecursively();                       // expect: qdir
    QDir().mkpath(path);                                  // expect: qdir
    ::mkdir(p, 0700);                                     // expect: posix-path
    ::mkdirat(folder, "x", 0700);                         // expect: posix-at
    std::filesystem::create_directories(p);               // expect: filesystem
    QDir dir(path);
    dir.remove("x");                       // expect: qdir
    dir.rename("x", "y");                  // expect: qdir
    std::filesystem::rename(p, p);         // expect: filesystem
    std::filesystem::remove(p);            // expect: filesystem
    std::filesystem::copy_file(p, p);      // expect: filesystem
    fs::permissions(p, fs::perms::all);    // expect: filesystem
    ::unlink(p);                           // expect: posix-path
    rename(p, p);                          // expect: posix-path
    ::chmod(p, 0600);                      // expect: posix-path
    truncate(p, 0);                        // expect: posix-path
    std::remove(p);                        // expect: posix-path
    ::unlinkat(folder, "x", 0);            // expect: posix-at
    ::renameat(folder, "x", folder, "y");  // expect: posix-at
    QTemporaryFile temp;                   // expect: temporary
    process.setStandardOutputFile(path);   // expect: process-output-file
    process.setStandardErrorFile(QProcess::nullDevice());
    QSettings settings(path, QSettings::IniFormat);  // expect: qsettings
    shot.save(path);                                 // expect: image-save
    painter.save();
    // What reads, what acts on a descriptor the door gave, and what only looks like a call:
    QFile::exists(path);
    ::ftruncate(fd, 0);
    ::fchmod(fd, 0600);
    QString text = path;
    text.remove(QLatin1Char('x'));
    std::vector<int> v;
    v.erase(std::remove(v.begin(), v.end(), 0), v.end());
    const QString said = "QFile::remove(path) and ::unlink(p) named in a message";
    // QFile::remove(path) in a comment
    heldFolder.remove(QStringLiteral("x"));
}

// A write through a macro is named where the macro is defined; a mode or flags given by a
// name are read where the file defines the name, and named where the check cannot read them.
#define APPEND_TO(p) ::open(p, O_WRONLY | O_APPEND | O_CREAT, 0644)  // expect: open-create
constexpr int kMadeFlags = O_WRONLY | O_CREAT | O_CLOEXEC;
constexpr int kLookFlags = O_RDONLY | O_CLOEXEC;

void Hidden(const QString& path, int folder, const char* p, int flags, QIODevice::OpenMode mode) {
    ::open(p, O_WRONLY | O_NOFOLLOW);  // expect: open-write
    ::openat(folder, "x", O_RDWR);     // expect: open-write
    ::open(p, O_APPEND | O_CLOEXEC);   // expect: open-write
    ::open(p, kMadeFlags, 0600);       // expect: open-create
    ::openat(folder, "x", kLookFlags);
    ::open(p, flags | O_CLOEXEC, 0600);  // expect: open-flags
    ::openat(folder, "x", flags);        // expect: open-flags
    QFile file(path);
    file.open(mode);  // expect: qfile-mode
    file.open(QIODevice::ReadOnly | QIODevice::Text);
    file.open(folder, mode, QFileDevice::AutoCloseHandle);
}

// A function of the name, declared, is no call.
QString rename(const QString& from, const QString& to);
