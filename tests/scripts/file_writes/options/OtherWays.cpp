// A fixture of scripts/check-file-writes (never compiled): files written and programs started
// other ways; each line marked "expect" holds a call the check must name, by the rules given.
#include <QProcess>
#include <cstdio>
#include <filesystem>
#include <fstream>

void OtherWays(const QString& path, int fd, int folder, const char* p, struct open_how* how) {
    std::FILE* out = std::fopen(p, "w");  // expect: fopen-write
    std::FILE* in = std::fopen(p, "r");
    remove(p);    // expect: posix-path
    ::remove(p);  // expect: posix-path
    std::filebuf buffer;
    buffer.open(p, std::ios::out);  // expect: filebuf-write
    buffer.open(p, std::ios::in);
    ::openat2(folder, "x", how, sizeof *how);    // expect: open-flags
    syscall(SYS_openat2, folder, "x", how, 24);  // expect: syscall
    syscall(SYS_unlink, p);                      // expect: syscall
    syscall(SYS_getpid);
    QFile file(path);
    file.open(QIODevice::OpenMode(2));    // expect: qfile-mode
    int (*drop)(const char*) = ::unlink;  // expect: function-pointer
    auto gone = &::unlink;                // expect: function-pointer
    drop(p);
    const struct timespec times[2] = {};
    utimensat(AT_FDCWD, p, times, 0);                                        // expect: posix-path
    std::filesystem::last_write_time(p, std::filesystem::file_time_type());  // expect: filesystem
    std::filesystem::last_write_time(p);
    setxattr(p, "user.x", "1", 1, 0);  // expect: posix-path
    QSqlQuery q;
    q.exec(QStringLiteral("VACUUM INTO '/tmp/copy.db'"));           // expect: sql-file
    q.exec(QStringLiteral("ATTACH DATABASE 'other.db' AS other"));  // expect: sql-file
    q.exec(QStringLiteral("ATTACH DATABASE 'file:other.db?mode=ro' AS other"));
    q.prepare(QStringLiteral("ATTACH DATABASE ? AS other"));
    q.addBindValue(QStringLiteral("file:other.db?mode=ro"));
    q.exec(QStringLiteral("SELECT * FROM attached_rows"));
    // A shell may write any file, and is a program started besides.
    std::system("date > /tmp/x");                                     // expect: shell expect: program-start
    FILE* pipe = popen("ls", "r");                                    // expect: shell expect: program-start
    QProcess::execute("sh", {"-c", "echo > /tmp/x"});                 // expect: shell expect: program-start
    QProcess::execute("/usr/bin/objcopy", {"-O", "srec", "a", "b"});  // expect: program-start
    const QString said = "std::system(x) and popen(y) named in a message";
}

// A person's name, a reference declared, and a comparison are no pointer to a call.
QString LinkRefusal(const QString& link, bool same) {
    return same && link == path ? QString() : link;
}
