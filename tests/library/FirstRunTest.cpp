#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "library/modAppPath.h"
#include "library/modInstall.h"
#include "platform/DesktopLauncher.h"
#include "platform/UserSetting.h"
#include "tests/common/TestEnv.h"

namespace {

// A launcher file read back by the Desktop Entry rules: key=value lines of the
// [Desktop Entry] group with the string escapes undone.
QMap<QString, QString> ReadLauncher(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray bytes = file.readAll();
    EXPECT_FALSE(bytes.contains('\r'));
    QMap<QString, QString> entries;
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.value(0), QStringLiteral("[Desktop Entry]"));
    for (const QString& line : lines.mid(1)) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        QString value;
        const QString raw = line.mid(eq + 1);
        for (qsizetype i = 0; i < raw.size(); ++i) {
            if (raw[i] == QLatin1Char('\\') && i + 1 < raw.size()) {
                const QChar next = raw[++i];
                value += next == QLatin1Char('n')   ? QChar('\n')
                         : next == QLatin1Char('t') ? QChar('\t')
                         : next == QLatin1Char('r') ? QChar('\r')
                         : next == QLatin1Char('s') ? QChar(' ')
                                                    : next;
            } else {
                value += raw[i];
            }
        }
        entries.insert(line.left(eq), value);
    }
    return entries;
}

// The argv an Exec value stands for: "%%" is "%", arguments split at blanks outside
// double quotes, and inside them \" \` \$ \\ stand for the character.
QStringList ExecArguments(const QString& exec) {
    QStringList argv;
    QString current;
    bool quoted = false, inArgument = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (c == QLatin1Char('%')) {
            EXPECT_EQ(exec.mid(i + 1, 1), QStringLiteral("%")) << "a lone % would be a field code";
            current += c;
            ++i;
            inArgument = true;
        } else if (quoted && c == QLatin1Char('\\')) {
            current += exec[++i];
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
            inArgument = true;
        } else if (c == QLatin1Char(' ') && !quoted) {
            if (inArgument) argv += current;
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument) argv += current;
    return argv;
}

mode_t ModeOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

}  // namespace

TEST(FirstRun, StampsTheInstallFolderStoresItAndPlacesTwoLaunchers) {
    testenv::TempHome home;
    const QString folder = QDir(home.appPath()).canonicalPath();
    testenv::CurrentFolder here(folder);
    // Nothing stored for this folder yet: the install folder is the folder itself, never "/".
    modAppPath::SetAppPath(modAppPath::StoredAppPath());
    EXPECT_EQ(modAppPath::AppPath, folder + QLatin1Char('/'));
    EXPECT_TRUE(modInstall::FirstRunNeeded(QString()));

    modAppPath::AppPath.clear();
    modInstall::InstallOnFirstRun();

    const QString stamp = QString::fromUtf8(QByteArray(home.readFile(QStringLiteral("install.ini"))));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^KoHaul was installed on \\S.* at \\S.*\\.\r\n$"))
                    .match(stamp)
                    .hasMatch())
        << stamp.toStdString();
    const QString key = platform::SettingKeyForFolder(folder);
    EXPECT_EQ(platform::GetSetting(key), folder);
    EXPECT_EQ(modAppPath::AppPath, folder + QLatin1Char('/'));
    EXPECT_EQ(modAppPath::StoredAppPath(), folder + QLatin1Char('/'));
    EXPECT_EQ(modAppPath::DriveRoot, home.home() + QLatin1Char('/'));
    EXPECT_EQ(modAppPath::DefaultOutputDir(), home.home() + QStringLiteral("/veloMiner/"));
    EXPECT_FALSE(modInstall::FirstRunNeeded(QString()));

    const QString bin = QCoreApplication::applicationDirPath();
    struct Launcher {
        QString file, name, program;
    };
    for (const Launcher& l : {Launcher{"KoHaul Options.desktop", "KoHaul Options", bin + "/kohaulop"},
                              Launcher{"KoHaul.desktop", "KoHaul", bin + "/kohaul"}}) {
        SCOPED_TRACE(l.name.toStdString());
        const QString path = home.desktop() + QLatin1Char('/') + l.file;
        const auto entry = ReadLauncher(path);
        EXPECT_EQ(entry.value(QStringLiteral("Type")), QStringLiteral("Application"));
        EXPECT_EQ(entry.value(QStringLiteral("Name")), l.name);
        EXPECT_EQ(ExecArguments(entry.value(QStringLiteral("Exec"))), QStringList{l.program});
        EXPECT_EQ(entry.value(QStringLiteral("Path")), modAppPath::AppPath);
        EXPECT_EQ(ModeOf(path), 0755u);
    }
    EXPECT_EQ(QDir(home.desktop()).entryList(QDir::Files).size(), 2);
}

TEST(FirstRun, IsSkippedWithAStampOrAnAmpersand) {
    testenv::TempHome home;
    testenv::CurrentFolder here(home.appPath());
    modAppPath::SetAppPath(home.appPath());
    struct Case {
        QByteArray stamp;
        const char* commandLine;
        bool needed;
    };
    {
        SCOPED_TRACE("a stamp but no folder stored for the start folder");
        home.writeFile(QStringLiteral("install.ini"), "KoHaul was installed on 1/2/25 at 10:00.\r\n");
        EXPECT_TRUE(modInstall::FirstRunNeeded(QString()));
        EXPECT_FALSE(modInstall::FirstRunNeeded(QStringLiteral("&")));
    }
    ASSERT_TRUE(platform::SaveSetting(platform::SettingKeyForFolder(QDir::currentPath()), home.appPath()));
    const Case cases[] = {
        {"", "", true},
        {"abc\r\n", "", true},
        {"abcd\r\n", "", false},
        {"", "::3 & %STATUS", false},
        {"KoHaul was installed on 1/2/25 at 10:00.\r\n", "::3", false},
    };
    for (const Case& c : cases) {
        home.writeFile(QStringLiteral("install.ini"), c.stamp);
        EXPECT_EQ(modInstall::FirstRunNeeded(QLatin1String(c.commandLine)), c.needed)
            << c.stamp.constData() << " / " << c.commandLine;
    }
}

TEST(DesktopLauncher, ArgumentsReachTheProgramAsTheyWere) {
    testenv::TempHome home;
    const QStringList argv{"::12",        "50% done",   "say \"hi\"", "$HOME", "`id`",
                           "back\\slash", "two\nlines", "%",          ""};
    const QString path = platform::CreateDesktopLauncher(QStringLiteral("Pond: unload"),
                                                         QStringLiteral("/opt/my tools/kohaul"), argv,
                                                         QStringLiteral("/srv/kohaul dir/"));
    ASSERT_FALSE(path.isEmpty());
    const auto entry = ReadLauncher(path);
    EXPECT_EQ(ExecArguments(entry.value(QStringLiteral("Exec"))), QStringList{"/opt/my tools/kohaul"} + argv);
    EXPECT_EQ(entry.value(QStringLiteral("Path")), QStringLiteral("/srv/kohaul dir/"));
    EXPECT_EQ(entry.value(QStringLiteral("Name")), QStringLiteral("Pond: unload"));

    // Names that are not file names stay inside the desktop folder.
    EXPECT_EQ(platform::LauncherFileName(QStringLiteral("a/b\\c")), QStringLiteral("a_b_c.desktop"));
    EXPECT_FALSE(platform::LauncherFileName(QStringLiteral("../..")).contains(QLatin1Char('/')));
    EXPECT_EQ(platform::LauncherFileName(QStringLiteral("..hidden")), QStringLiteral("hidden.desktop"));
    EXPECT_EQ(platform::LauncherFileName(QString()), QStringLiteral("launcher.desktop"));
    const QString escaped =
        platform::CreateDesktopLauncher(QStringLiteral("../../escape"), "/bin/true", {}, "/");
    EXPECT_EQ(QFileInfo(escaped).absolutePath(), home.desktop());
}

TEST(SystemVersion, TwoLinesAndTrimAtNull) {
    const QString version = modInstall::GetWindowsVersionText();
    EXPECT_EQ(version.count(QStringLiteral("\r\n")), 2);
    EXPECT_TRUE(version.endsWith(QStringLiteral("\r\n")));
    EXPECT_FALSE(version.contains(QStringLiteral("Windows XP")));

    struct Case {
        QString in, out;
    };
    const Case cases[] = {
        {QStringLiteral("abc") + QChar(0) + QStringLiteral("xyz"), QStringLiteral("abc")},
        {QStringLiteral("abc"), QStringLiteral("abc")},
        {QString(255, QLatin1Char('a')) + QChar(0), QString(255, QLatin1Char('a')) + QChar(0)},
    };
    for (Case c : cases) {
        const QString result = modInstall::TrimAtNull(c.in);
        EXPECT_EQ(result, c.out);
        EXPECT_EQ(c.in, c.out);
    }
}
