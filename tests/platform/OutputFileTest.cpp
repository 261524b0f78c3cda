#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <ostream>

#include "platform/OutputFile.h"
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
// user's, or a link to where nothing is yet.
class OutputFile : public ::testing::Test {
protected:
    enum class Name { Missing, File, Link, DanglingLink };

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

}  // namespace
