// The settings files' reader and writer in a folder others may write to: a link of the
// user's own leads to its file, another user's link is never followed, and no file is read
// into memory past the bound.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <ostream>

#include "platform/OutputFolder.h"
#include "platform/TextFile.h"
#include "tests/common/TestEnv.h"

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct stat Lstat(const QString& path) {
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

// Every name in the folder, hidden ones too: a new file left behind would show.
QStringList Names(const QString& folder) {
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(elsewhere)); }
    void write(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions = {}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
        file.close();
        if (permissions) {
            ASSERT_TRUE(file.setPermissions(permissions));
        }
    }

    testenv::TempHome home;
    const QString name = home.file(QStringLiteral("options.ini"));
    const QString elsewhere = home.root() + QStringLiteral("/elsewhere");
    const QString target = elsewhere + QStringLiteral("/kept.ini");
};

// A link the user made on purpose: the file it leads to, through any links of the user's,
// is read, and replaced whole in its own folder with its permissions; the links stay.
TEST_F(SettingsFile, TheUsersOwnLinkLeadsToItsFile) {
    struct Case {
        const char* what;
        QString link;   // what the name's link holds
        QString other;  // a second link of the user's on the way, and what it holds
        bool targetThere;
    };
    const QString second = elsewhere + QStringLiteral("/second.ini");
    const Case cases[] = {
        {"a link to a file in another folder", QStringLiteral("../elsewhere/kept.ini"), QString(), true},
        {"a link to a link", second, QStringLiteral("kept.ini"), true},
        {"a link to where no file is yet", QStringLiteral("../elsewhere/kept.ini"), QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(name);
        QFile::remove(second);
        QFile::remove(target);
        ASSERT_TRUE(QFile::link(c.link, name));
        if (!c.other.isEmpty()) {
            ASSERT_TRUE(QFile::link(c.other, second));
        }
        if (c.targetThere)
            write(target, "SiteID=Weir 3\r\n", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);

        EXPECT_EQ(platform::NothingAt(name), !c.targetThere);
        EXPECT_EQ(platform::ReadTextLines(name),
                  c.targetThere ? std::optional(QStringList{QStringLiteral("SiteID=Weir 3")}) : std::nullopt);
        QString error;
        ASSERT_TRUE(platform::WriteTextLines(name, {QStringLiteral("SiteID=Marsh 7")}, true, &error))
            << error.toStdString();
        EXPECT_EQ(Read(target), "SiteID=Marsh 7\r\n");
        EXPECT_TRUE(S_ISLNK(Lstat(name).st_mode)) << "the link stays";
        EXPECT_EQ(QFileInfo(name).symLinkTarget(), QFileInfo(c.other.isEmpty() ? target : second).filePath());
        if (c.targetThere) {
            EXPECT_EQ(Lstat(target).st_mode & 07777, 0640u);
        }
        EXPECT_EQ(Names(home.appPath()), QStringList{QStringLiteral("options.ini")}) << "nothing left";
        QStringList there{QStringLiteral("kept.ini")};
        if (!c.other.isEmpty()) there << QStringLiteral("second.ini");
        EXPECT_EQ(Names(elsewhere), there) << "nothing left";
    }
}

// A link another user made at the name, straight or at the end of the user's own links,
// could lead to any file of the user's: it is never followed, to read or to write. A plain
// file of another user's (a shared folder) is read and replaced by the user's own.
TEST_F(SettingsFile, AnotherUsersLinkIsNeverFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root (the root stage runs it)";
    constexpr uid_t kOther = 65534;
    const QString theirs = elsewhere + QStringLiteral("/theirs.ini");
    struct Case {
        const char* what;
        bool ownLinkFirst;  // the name is the user's link to another user's link
        bool plainFile;     // another user's plain file, no link
    };
    const Case cases[] = {
        {"another user's link", false, false},
        {"the user's link to another user's link", true, false},
        {"another user's plain file", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(name);
        QFile::remove(theirs);
        write(target, "the user's own\r\n");
        const QString planted = c.ownLinkFirst ? theirs : name;
        if (c.plainFile) {
            write(name, "SiteID=Shared\r\n",
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup |
                      QFile::ReadOther | QFile::WriteOther);
            ASSERT_EQ(::chown(QFile::encodeName(name).constData(), kOther, kOther), 0);
        } else {
            ASSERT_TRUE(QFile::link(target, planted));
            ASSERT_EQ(::lchown(QFile::encodeName(planted).constData(), kOther, kOther), 0);
            if (c.ownLinkFirst) {
                ASSERT_TRUE(QFile::link(theirs, name));
            }
        }

        QString readError;
        QString writeError;
        const auto read = platform::ReadTextLines(name, &readError);
        const bool written =
            platform::WriteTextLines(name, {QStringLiteral("SiteID=Marsh 7")}, true, &writeError);
        if (c.plainFile) {
            EXPECT_EQ(read, std::optional(QStringList{QStringLiteral("SiteID=Shared")}));
            EXPECT_TRUE(written) << writeError.toStdString();
            EXPECT_EQ(Read(name), "SiteID=Marsh 7\r\n");
            EXPECT_EQ(Lstat(name).st_uid, ::geteuid()) << "the user's own file now";
        } else {
            EXPECT_FALSE(read);
            EXPECT_EQ(readError, platform::kNotOwnRefused);
            EXPECT_FALSE(platform::NothingAt(name)) << "refused, not missing";
            EXPECT_FALSE(written);
            EXPECT_EQ(writeError, platform::kNotOwnRefused);
            EXPECT_TRUE(S_ISLNK(Lstat(planted).st_mode));
            EXPECT_EQ(Lstat(planted).st_uid, kOther);
        }
        EXPECT_EQ(Read(target), "the user's own\r\n");
        EXPECT_EQ(Names(home.appPath()), QStringList{QStringLiteral("options.ini")}) << "nothing left";
    }
}

// A file no settings or language file is as large as (a file of gigabytes, say) is named
// and never read: at once, whatever its size. A pipe is never waited on.
TEST_F(SettingsFile, AFilePastTheBoundIsNamedAndNeverRead) {
    const qint64 most = platform::kMostSettingsFileBytes;
    struct Case {
        const char* what;
        qint64 size;
        bool read;
    };
    const Case cases[] = {
        {"as large as allowed", most, true},
        {"a byte larger", most + 1, false},
        {"gigabytes, sparse", 3LL * 1024 * 1024 * 1024 + 77, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(name);
        {
            QFile file(name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_TRUE(file.write("Language=Deutsch\r\n"));
            ASSERT_TRUE(file.resize(c.size));
        }
        QElapsedTimer timer;
        timer.start();
        QString error;
        const auto bytes = platform::ReadSettingsFile(name, &error);
        EXPECT_EQ(bytes.has_value(), c.read);
        if (c.read) {
            EXPECT_EQ(bytes->size(), c.size);
            EXPECT_EQ(platform::ReadTextLines(name)->value(0), QStringLiteral("Language=Deutsch"));
        } else {
            EXPECT_EQ(error, platform::TooLargeReason());
            EXPECT_LT(timer.elapsed(), 5000);
        }
    }
    QFile::remove(name);
    ASSERT_EQ(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
    QString error;
    EXPECT_FALSE(platform::ReadSettingsFile(name, &error)) << "a pipe without a writer is not waited on";
    EXPECT_EQ(error, platform::NotRegularReason());
    EXPECT_FALSE(platform::NothingAt(name)) << "a pipe stands there: refused and said, not missing";
}

}  // namespace
