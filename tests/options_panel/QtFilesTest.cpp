// Both programs and kohaul-config, kept in a folder another user may put files in (a shared
// install folder): a qt.conf of theirs beside the executable naming a plugin folder of
// theirs, or a plugin of theirs in the executable's folder, is never loaded, and the
// program does its work with the system's own plugins as ever.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <functional>
#include <vector>

#include "tests/options_panel/StartUpTestSupport.h"

namespace {

using namespace startuptest;

// How the other user's plugin is put where Qt may look for it. A program whose file is gone
// as it starts (replaced by an update, say) has no folder of its own: Qt then takes the
// current folder, a shared install folder where kohaul is started from.
enum class Planted { QtConfNamingTheirFolder, PluginBesideTheProgram, PluginInTheCurrentFolder };

TEST(QtFiles, NoProgramLoadsAQtConfOrPluginFromItsFolder) {
    testenv::TempHome home;
    const QString kept = home.root() + QStringLiteral("/kept");
    const QString theirs = home.root() + QStringLiteral("/theirs");
    const QString mark = home.root() + QStringLiteral("/plugin-loaded");
    const QString start = InstalledStartFolder(home);
    WriteFile(home.appPath(), QStringLiteral("options.ini"), OptionsIni());
    WriteFile(home.appPath(), QStringLiteral("found.ini"),
              FoundIni({LoggerRecord(QStringLiteral("127.0.0.1:1"), QStringLiteral("::5"))}));
    // Their plugin folder: the system's platform plugin, so that a program reading their
    // qt.conf starts, and their theme plugin.
    ASSERT_TRUE(QDir().mkpath(theirs + QStringLiteral("/platforms")));
    ASSERT_TRUE(QDir().mkpath(theirs + QStringLiteral("/platformthemes")));
    ASSERT_TRUE(QFile::link(
        QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms/libqoffscreen.so"),
        theirs + QStringLiteral("/platforms/libqoffscreen.so")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KOHAUL_OTHERS_PLUGIN),
                            theirs + QStringLiteral("/platformthemes/libtheirs.so")));

    struct Program {
        const char* name;
        QString built;
        QStringList arguments;
        int exitCode;  // as it ends with the system's plugins alone
    };
    const Program programs[] = {
        // Nothing to do at its start: no run is asked for, and no window shown.
        {"kohaul", testenv::ProgramPath(QStringLiteral("kohaul")), {}, 0},
        // A command for a logger the list does not hold.
        {"kohaulop", testenv::ProgramPath(QStringLiteral("kohaulop")), {QStringLiteral("::6 %STATUS")}, 2},
        {"kohaul-config", QStringLiteral(KOHAUL_CONFIG_PATH), {QStringLiteral("--help")}, 0},
    };
    const QString startThemes = start + QStringLiteral("/platformthemes");
    for (const Planted planted : {Planted::QtConfNamingTheirFolder, Planted::PluginBesideTheProgram,
                                  Planted::PluginInTheCurrentFolder}) {
        const char* what[] = {"a qt.conf beside the program", "a plugin beside the program",
                              "a plugin in the current folder of a program whose file is gone"};
        SCOPED_TRACE(what[static_cast<int>(planted)]);
        ASSERT_TRUE(QDir(kept).removeRecursively() || !QFile::exists(kept));
        ASSERT_TRUE(QDir(startThemes).removeRecursively() || !QFile::exists(startThemes));
        ASSERT_TRUE(QDir().mkpath(kept));
        if (planted == Planted::QtConfNamingTheirFolder) {
            WriteFile(kept, QStringLiteral("qt.conf"),
                      "[Paths]\nPlugins=" + QFile::encodeName(theirs) + "\n");
        } else {
            const QString themes = planted == Planted::PluginBesideTheProgram
                                       ? kept + QStringLiteral("/platformthemes")
                                       : startThemes;
            ASSERT_TRUE(QDir().mkpath(themes));
            ASSERT_TRUE(
                QFile::copy(QStringLiteral(KOHAUL_OTHERS_PLUGIN), themes + QStringLiteral("/libtheirs.so")));
        }
        for (const Program& p : programs) {
            SCOPED_TRACE(p.name);
            const QString copy = kept + QLatin1Char('/') + QLatin1String(p.name);
            QFile::remove(copy);
            ASSERT_TRUE(QFile::copy(p.built, copy));
            ASSERT_EQ(::chmod(QFile::encodeName(copy).constData(), 0755), 0);
            QFile::remove(mark);
            testenv::ProgramRun run(copy, home);
            run.setVariable(QStringLiteral("KOHAUL_PLUGIN_MARK"), mark);
            // Opened, removed, and started as the file opened.
            if (planted == Planted::PluginInTheCurrentFolder)
                run.setWrapper(
                    {QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                     QStringLiteral("exec 3<\"$0\" && rm -f -- \"$0\" && exec /proc/self/fd/3 \"$@\"")});

            ASSERT_TRUE(run.run(p.arguments, start)) << run.errors().toStdString();

            EXPECT_FALSE(QFile::exists(mark)) << "their plugin was loaded";
            EXPECT_EQ(run.exitCode(), p.exitCode) << run.errors().toStdString();
        }
    }
}

}  // namespace
