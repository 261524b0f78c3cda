#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <functional>
#include <ostream>

#include "platform/OutputFile.h"
#include "platform/PathWalk.h"
#include "platform/PrivateFolder.h"
#include "tests/common/TestEnv.h"

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

unsigned Mode(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// An output file's name as a test finds it: missing, a file, a link to a file of the
// user's, a link to where nothing is yet, or a pipe (whose open would wait for a reader).
class OutputFile : public ::testing::Test {
protected:
    enum class Name { Missing, File, Link, DanglingLink, Pipe };

    QString plant(Name kind) {
        const QString path = home.file(QStringLiteral("out.txt"));
        QFile::remove(path);
        QFile::remove(victim);
        QFile::remove(nowhere);
        home.writeFile(QStringLiteral("precious.txt"), "the user's own\r\n");
        if (kind == Name::File) home.writeFile(QStringLiteral("out.txt"), "old\r\n");
        if (kind == Name::Link) {
            EXPECT_TRUE(QFile::link(victim, path));
        }
        if (kind == Name::DanglingLink) {
            EXPECT_TRUE(QFile::link(nowhere, path));
        }
        if (kind == Name::Pipe) {
            EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }
        return path;
    }
    // Nothing is left beside the name but the files the test made.
    QStringList folder() const {
        QStringList names = QDir(home.appPath()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        names.sort();
        return names;
    }

    testenv::TempHome home;
    const QString victim = home.file(QStringLiteral("precious.txt"));
    const QString nowhere = home.file(QStringLiteral("nowhere.txt"));
};

TEST_F(OutputFile, AnAppendNeverFollowsALink) {
    struct Case {
        const char* what;
        Name name;
        QString reason;
        QByteArray after;
    };
    const Case cases[] = {
        {"missing", Name::Missing, QString(), "new\r\n"},
        {"a file", Name::File, QString(), "old\r\nnew\r\n"},
        {"a link", Name::Link, platform::kSymbolicLinkRefused, {}},
        {"a link to nothing", Name::DanglingLink, platform::kSymbolicLinkRefused, {}},
        {"a pipe", Name::Pipe, platform::kNotAFileRefused, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = plant(c.name);
        QFile file(path);
        EXPECT_EQ(platform::OpenOutputFile(file, QIODevice::WriteOnly | QIODevice::Append), c.reason);
        if (file.isOpen()) {
            EXPECT_EQ(file.fileName(), path);
            EXPECT_EQ(file.write("new\r\n"), 5);
            file.close();
        }
        EXPECT_EQ(Read(victim), "the user's own\r\n");
        EXPECT_FALSE(QFileInfo::exists(nowhere));
        if (c.reason.isEmpty()) {
            EXPECT_EQ(Read(path), c.after);
        }
    }
}

TEST_F(OutputFile, AReplacementNeverFollowsALinkAndKeepsTheFilesPermissions) {
    struct Case {
        const char* what;
        Name name;
        QString reason;
    };
    const Case cases[] = {
        {"missing", Name::Missing, QString()},
        {"a file", Name::File, QString()},
        {"a link", Name::Link, platform::kSymbolicLinkRefused},
        {"a link to nothing", Name::DanglingLink, platform::kSymbolicLinkRefused},
        {"a pipe", Name::Pipe, platform::kNotAFileRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = plant(c.name);
        if (c.name == Name::File) {
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
        }
        const QStringList before = folder();
        EXPECT_EQ(platform::WriteOutputLines(path, {QStringLiteral("new")}), c.reason);
        EXPECT_EQ(Read(victim), "the user's own\r\n");
        EXPECT_FALSE(QFileInfo::exists(nowhere));
        QStringList after = before;
        if (c.name == Name::Missing) after << QStringLiteral("out.txt");
        after.sort();
        EXPECT_EQ(folder(), after) << "no work file is left";
        if (!c.reason.isEmpty()) continue;
        EXPECT_EQ(Read(path), "new\r\n");
        const mode_t mask = ::umask(0);
        ::umask(mask);
        EXPECT_EQ(Mode(path), c.name == Name::File ? 0640u : 0666u & ~mask);
    }

    // What was written stays out of sight until commit, and a cancel leaves the old file.
    const QString path = plant(Name::File);
    platform::OutputReplacement replacement(path);
    ASSERT_EQ(replacement.open(), QString());
    ASSERT_EQ(replacement.device().write("half"), 4);
    EXPECT_EQ(Read(path), "old\r\n");
    replacement.cancel();
    EXPECT_EQ(Read(path), "old\r\n");
    EXPECT_EQ(folder(), (QStringList{QStringLiteral("out.txt"), QStringLiteral("precious.txt")}));
}

// A file moved to a new name takes it only where nothing stands (a file of that name is
// never replaced, a link there never followed), and only a plain file moves.
TEST_F(OutputFile, AMoveTakesOnlyAFreeNameAndMovesOnlyAPlainFile) {
    auto reason = [](int error) { return QString::fromLocal8Bit(std::strerror(error)); };
    const struct {
        const char* what;
        Name name;
        std::function<void(const QString&)> target;  // plants what stands at the new name
        QString reason;
    } cases[] = {
        {"a file to a free name", Name::File, [](const QString&) {}, QString()},
        {"a file to a taken name", Name::File,
         [this](const QString&) { home.writeFile(QStringLiteral("aside.txt"), "4\r\n"); }, reason(EEXIST)},
        {"a file to a link", Name::File, [this](const QString& to) { EXPECT_TRUE(QFile::link(victim, to)); },
         reason(EEXIST)},
        {"a link", Name::Link, [](const QString&) {}, platform::kSymbolicLinkRefused},
        {"a pipe", Name::Pipe, [](const QString&) {}, platform::kNotAFileRefused},
        {"nothing", Name::Missing, [](const QString&) {}, reason(ENOENT)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString to = home.file(QStringLiteral("aside.txt"));
        QFile::remove(to);
        const QString from = plant(c.name);
        c.target(to);
        const QByteArray before = Read(to);
        EXPECT_EQ(platform::MoveOutputFile(from, to), c.reason);
        EXPECT_EQ(Read(victim), "the user's own\r\n");
        if (c.reason.isEmpty()) {
            EXPECT_EQ(Read(to), "old\r\n");
            EXPECT_FALSE(QFileInfo::exists(from));
        } else {
            EXPECT_EQ(Read(to), before);
            EXPECT_EQ(QFileInfo(from).exists() || QFileInfo(from).isSymLink(), c.name != Name::Missing);
        }
    }
}

// The folders below the output base are made and entered one at a time: a level that is a
// link (to a folder of the user's, or to nothing) or a file is refused with the folder it
// stands at, and nothing is made where a link points.
TEST_F(OutputFile, FoldersBelowTheBaseNeverFollowALink) {
    const QString base = home.file(QStringLiteral("out"));
    const QString elsewhere = home.file(QStringLiteral("elsewhere"));
    struct Case {
        const char* what;
        std::function<bool()> plant;  // in the base, before the folders are made
        QString folder;               // where the problem stands; empty: none
        QString reason;
    };
    const Case cases[] = {
        {"nothing there yet", [] { return true; }, QString(), QString()},
        {"a folder replaced by a link",
         [&] { return QDir().mkpath(base) && QFile::link(elsewhere, base + QStringLiteral("/Tank")); },
         base + QStringLiteral("/Tank/"), platform::kSymbolicLinkRefused},
        {"the last level a link to nothing",
         [&] {
             return QDir().mkpath(base + QStringLiteral("/Tank")) &&
                    QFile::link(elsewhere + QStringLiteral("/gone"), base + QStringLiteral("/Tank/html"));
         },
         base + QStringLiteral("/Tank/html/"), platform::kSymbolicLinkRefused},
        {"a file in a folder's place",
         [&] {
             if (!QDir().mkpath(base)) return false;
             home.writeFile(QStringLiteral("out/Tank"), "a file\r\n");
             return true;
         },
         base + QStringLiteral("/Tank/"), QString::fromLocal8Bit(std::strerror(ENOTDIR))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(base).removeRecursively();
        QDir(elsewhere).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        ASSERT_TRUE(c.plant());
        const auto problem =
            platform::MakeOutputFolders(base, {QStringLiteral("Tank"), QStringLiteral("html")});
        EXPECT_EQ(problem ? problem->folder : QString(), c.folder);
        EXPECT_EQ(problem ? problem->reason : QString(), c.reason);
        EXPECT_EQ(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        if (!problem) {
            EXPECT_TRUE(QFileInfo(base + QStringLiteral("/Tank/html")).isDir());
        }
    }
}

// The base itself is reached a folder at a time: the user's own link on the way leads to its
// folder; another user's link there (a shared folder's entry replaced) is refused, and
// nothing is made where it leads.
TEST_F(OutputFile, AnotherUsersLinkOnTheWayToTheBaseIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root (the root stage runs it)";
    const QString shared = home.file(QStringLiteral("shared"));
    const QString elsewhere = home.file(QStringLiteral("elsewhere"));
    for (const bool own : {true, false}) {
        SCOPED_TRACE(own ? "the user's own link" : "another user's link");
        QDir(shared).removeRecursively();
        QDir(elsewhere).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(shared));
        ASSERT_TRUE(QDir().mkpath(elsewhere + QStringLiteral("/out")));
        const QString link = shared + QStringLiteral("/data");
        ASSERT_TRUE(QFile::link(elsewhere, link));
        if (!own) {
            ASSERT_TRUE(testenv::GiveToOtherUser(link));
        }
        QString reason;
        const platform::OutputFolder folder =
            platform::OutputFolder::Open(link + QStringLiteral("/out"), &reason);
        EXPECT_EQ(folder.isOpen(), own) << reason.toStdString();
        EXPECT_EQ(reason, own ? QString() : platform::OthersLinkOnTheWay(link));
        // A base not made yet is made only through the user's own link.
        const auto problem =
            platform::MakeOutputFolders(link + QStringLiteral("/made"), {QStringLiteral("Tank")});
        EXPECT_EQ(QFileInfo(elsewhere + QStringLiteral("/made/Tank")).isDir(), own);
        EXPECT_EQ(QFileInfo(elsewhere + QStringLiteral("/made")).exists(), own);
        EXPECT_EQ(problem.has_value(), !own);
    }
}

// ---- A name the system refuses to make or open where nothing stands (a folder the user may
// not write, a name longer than the system takes): each writer of a held folder says the
// system's reason, never that the name holds no plain file.

// What each writer of the folder says at the free name `name` (and `other`, free too), against
// the error the system gives there when a file is made and when one is opened.
void ExpectTheSystemsReason(const platform::OutputFolder& folder, const QString& name, const QString& other,
                            int makeError, int openError) {
    auto reason = [](int error) { return QString::fromLocal8Bit(std::strerror(error)); };
    QFile appended;
    QString created;
    QString written;
    EXPECT_EQ(folder.openForAppending(appended, name), reason(makeError)) << "append";
    EXPECT_EQ(folder.create(name, &created), -1);
    EXPECT_EQ(created, reason(makeError)) << "create";
    EXPECT_EQ(folder.openForWriting(name, &written), -1);
    EXPECT_EQ(written, reason(openError)) << "open for writing";
    EXPECT_EQ(folder.rename(name, other), reason(openError)) << "rename";
    EXPECT_EQ(folder.replace(name, "new\r\n"), reason(makeError)) << "replace";
}

TEST_F(OutputFile, AFolderTheUserMayNotWriteGivesTheSystemsReason) {
    if (::geteuid() == 0)
        GTEST_SKIP()
            << "root writes into a folder without write permission (the normal user's stage runs it)";
    const QString path = home.file(QStringLiteral("read-only"));
    ASSERT_TRUE(QDir().mkpath(path));
    const platform::OutputFolder folder = platform::OutputFolder::Open(path);
    ASSERT_TRUE(folder.isOpen());
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0555), 0);
    ExpectTheSystemsReason(folder, QStringLiteral("16122026190119A.csv"), QStringLiteral("other.csv"), EACCES,
                           ENOENT);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0755), 0);
}

TEST_F(OutputFile, ANameTooLongGivesTheSystemsReason) {
    const platform::OutputFolder folder = platform::OutputFolder::Open(home.appPath());
    ASSERT_TRUE(folder.isOpen());
    ExpectTheSystemsReason(folder, QString(300, QLatin1Char('n')), QString(301, QLatin1Char('n')),
                           ENAMETOOLONG, ENAMETOOLONG);
    EXPECT_EQ(folder.entry(QString(300, QLatin1Char('n'))).kind, platform::FolderEntry::Kind::None);
}

}  // namespace

namespace {

// A private folder is made new, the user's alone, in the temporary folder; at its end it goes
// with what is in it, and only it: a folder another user put at its name meanwhile (in a
// temporary folder they may write to, where they renamed the one made away) stays.
TEST(PrivateFolder, GoesWithWhatIsInItAndNothingElse) {
    testenv::TempHome home;
    const QString temporary = QDir(home.root()).canonicalPath() + QStringLiteral("/tmp");
    ASSERT_TRUE(QDir().mkpath(temporary));
    const QByteArray given = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temporary));
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "another folder put at its name" : "left as made");
        QString name;
        {
            platform::PrivateFolder work;
            ASSERT_EQ(work.make(), QString());
            name = QDir(work.folder().path()).dirName();
            ASSERT_TRUE(name.startsWith(QStringLiteral("kohaul-work-"))) << name.toStdString();
            const QString made = temporary + QLatin1Char('/') + name;
            EXPECT_EQ(QFileInfo(made).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                         QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                                         QFileDevice::WriteUser | QFileDevice::ExeUser);
            QFile file(work.folder().heldPath(QStringLiteral("temp")));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("1V\r\n");
            file.close();
            if (swapped) {
                ASSERT_TRUE(QDir().rename(made, made + QStringLiteral("-away")));
                ASSERT_TRUE(QDir().mkpath(made));
            }
        }
        const QString at = temporary + QLatin1Char('/') + name;
        EXPECT_EQ(QFileInfo::exists(at), swapped) << "the folder put at its name stays";
        if (swapped) {
            EXPECT_TRUE(QDir(at + QStringLiteral("-away")).isEmpty()) << "what the folder made held went";
            QDir(at).removeRecursively();
            QDir(at + QStringLiteral("-away")).removeRecursively();
        }
    }
    qputenv("TMPDIR", given);
}

}  // namespace
