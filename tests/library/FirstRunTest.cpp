/*
 * Tests the first-run install and the desktop launchers. A first run writes an install stamp,
 * stores the install folder under a setting key for that folder, and places two launchers on the
 * desktop. FirstRunNeeded decides from the stamp, the stored folder and the command line.
 * CreateDesktopLauncher must pass every argument through unchanged and keep its file inside the
 * desktop folder. The system-version text and TrimAtNull are checked for shape. Each test works in
 * its own TempHome.
 */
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
#include "tests/common/LauncherFile.h"
#include "tests/common/TestEnv.h"

namespace {

using testenv::ExecArguments;
using testenv::ReadLauncher;

// Only the permission bits are kept. If stat fails, st stays zero-filled and the result is 0.
mode_t ModeOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

}  // namespace

TEST(FirstRun, StampsTheInstallFolderStoresItAndPlacesTwoLaunchers) {
    testenv::TempHome home;
    // The canonical form, with symlinks resolved, is what the stored setting and AppPath are
    // compared against.
    const QString folder = QDir(home.appPath()).canonicalPath();
    // Makes the folder the working directory for the rest of the test.
    testenv::CurrentFolder here(folder);
    // Nothing stored for this folder yet: the install folder is the folder itself, never "/".
    modAppPath::SetAppPath(modAppPath::StoredAppPath());
    EXPECT_EQ(modAppPath::AppPath, folder + QLatin1Char('/'));
    EXPECT_TRUE(modInstall::FirstRunNeeded(QString()));

    // kohaul as the control panel finds it here: none lies beside the test, so the install
    // folder's.
    home.writeFile(QStringLiteral("kohaul"), "#!/bin/sh\n");
    // kohaul is made executable for its owner only.
    QFile::setPermissions(home.file(QStringLiteral("kohaul")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // AppPath is cleared, so InstallOnFirstRun has to find the install folder by itself.
    modAppPath::AppPath.clear();
    modInstall::InstallOnFirstRun();

    const QString stamp = QString::fromUtf8(QByteArray(home.readFile(QStringLiteral("install.ini"))));
    // The stamp is exactly one line of the form "KoHaul was installed on <date> at <time>." ending
    // in CRLF.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^KoHaul was installed on \\S.* at \\S.*\\.\r\n$"))
                    .match(stamp)
                    .hasMatch())
        << stamp.toStdString();
    const QString key = platform::SettingKeyForFolder(folder);
    // The stored setting is the folder without a trailing slash, while AppPath and StoredAppPath
    // carry one.
    EXPECT_EQ(platform::GetSetting(key), folder);
    EXPECT_EQ(modAppPath::AppPath, folder + QLatin1Char('/'));
    EXPECT_EQ(modAppPath::StoredAppPath(), folder + QLatin1Char('/'));
    EXPECT_EQ(modAppPath::DriveRoot, home.home() + QLatin1Char('/'));
    EXPECT_EQ(modAppPath::DefaultOutputDir(), home.home() + QStringLiteral("/veloMiner/"));
    EXPECT_FALSE(modInstall::FirstRunNeeded(QString()));

    // The options launcher runs kohaulop beside the test binary, and the main one runs kohaul in
    // the install folder.
    const QString bin = QCoreApplication::applicationDirPath();
    struct Launcher {
        QString file, name, program;
    };
    for (const Launcher& l : {Launcher{"KoHaul Options.desktop", "KoHaul Options", bin + "/kohaulop"},
                              Launcher{"KoHaul.desktop", "KoHaul", folder + "/kohaul"}}) {
        SCOPED_TRACE(l.name.toStdString());
        const QString path = home.desktop() + QLatin1Char('/') + l.file;
        const auto entry = ReadLauncher(path);
        EXPECT_EQ(entry.value(QStringLiteral("Type")), QStringLiteral("Application"));
        EXPECT_EQ(entry.value(QStringLiteral("Name")), l.name);
        // The Exec line parses back to exactly one argument, the program path.
        EXPECT_EQ(ExecArguments(entry.value(QStringLiteral("Exec"))), QStringList{l.program});
        EXPECT_EQ(entry.value(QStringLiteral("Path")), modAppPath::AppPath);
        EXPECT_EQ(ModeOf(path), 0755u);
    }
    // Exactly two files are placed on the desktop.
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
        // With a stamp but no stored folder a first run is still needed, unless the command line
        // is "&".
        EXPECT_TRUE(modInstall::FirstRunNeeded(QString()));
        EXPECT_FALSE(modInstall::FirstRunNeeded(QStringLiteral("&")));
    }
    // Stores the install folder for the current folder, so from here on the stamp alone decides.
    ASSERT_TRUE(platform::SaveSetting(platform::SettingKeyForFolder(QDir::currentPath()), home.appPath()));
    // An empty stamp or "abc" means a first run is needed, while "abcd" or a full stamp does not.
    // An '&' anywhere in the command line skips the first run even with no stamp.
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
    // Each argument carries something a launcher's Exec line has to quote: spaces, %, quotes, $,
    // backticks, a backslash, a newline, or nothing at all.
    const QStringList argv{"::12",        "50% done",   "say \"hi\"", "$HOME", "`id`",
                           "back\\slash", "two\nlines", "%",          ""};
    const QString path = platform::CreateDesktopLauncher(QStringLiteral("Pond: unload"),
                                                         QStringLiteral("/opt/my tools/kohaul"), argv,
                                                         QStringLiteral("/srv/kohaul dir/"));
    ASSERT_FALSE(path.isEmpty());
    const auto entry = ReadLauncher(path);
    // Parsed back, Exec must be the program followed by every argument, in order and unchanged.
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
    // Even a name made of ".." parts puts the file directly in the desktop folder.
    EXPECT_EQ(QFileInfo(escaped).absolutePath(), home.desktop());
}

TEST(SystemVersion, TwoLinesAndTrimAtNull) {
    const QString version = modInstall::GetWindowsVersionText();
    // The text has exactly two CRLFs, one of them at the very end.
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
    // c is a copy, so the table stays as written. The test expects TrimAtNull to trim its argument
    // as well, leaving c.in equal to c.out.
    for (Case c : cases) {
        const QString result = modInstall::TrimAtNull(c.in);
        EXPECT_EQ(result, c.out);
        EXPECT_EQ(c.in, c.out);
    }
}
