/*
 * Tests how modOptions reads and writes settings. ReadAllOptions reads options.ini key by key into
 * the modOptions globals and then reads the logger list found.ini into modVeloMinerSettings,
 * unless UnloadAll is set. When a needed file is missing, empty or unreadable, it starts the
 * control panel program, records end code 3 in ends, and logs the reason. Further tests cover the
 * three line ends, smart.ini for the window position, a smart.ini that cannot be written, and the
 * topmost flag. WriteOptions and WriteFoundIni build the input files in the home folder that
 * UnloadTest provides.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QDir>

#include "platform/ComPortMap.h"
#include "platform/PasswordProtection.h"
#include "tests/unload_support/UnloadTestSupport.h"
#include "unload/delivery/modSMTP.h"
#include "unload/engine/frmSmart.h"
#include "unload/support/modLanguage.h"
#include "unload/support/modMessages.h"
#include "unload/support/modOptions.h"
#include "unload/support/modVeloMinerSettings.h"

namespace {

using namespace unloadtest;
namespace opt = modOptions;

class Options : public UnloadTest {
protected:
    // The lines are joined with CR LF, and a final CR LF ends the last line too.
    void WriteOptions(const QStringList& lines) {
        home.writeFile(QStringLiteral("options.ini"), (lines.join(QStringLiteral("\r\n")) + "\r\n").toUtf8());
    }
    // A one-record logger list is enough for ReadAllOptions to succeed. The record becomes
    // SettingsRecords[1], which starts "3,".
    void WriteFoundIni() {
        home.writeFile(QStringLiteral("found.ini"),
                       Record().set(0, QStringLiteral("3")).set(76, QStringLiteral("::1")).line(1).toUtf8());
    }
};

// Keys match in any letter case ("unloadall", "tRUE"), and the value is everything after the first
// "=". A line without "=" sets nothing, even when it starts with a key name. Booleans accept "1"
// or "True" in any case. SMTPPassword is decoded from the ProtectPassword form, while FTPPassword
// keeps plain text as written.
TEST_F(Options, KeysAreTheNamesBeforeTheEqualsSignInAnyCaseAndStoredByType) {
    WriteOptions({
        QStringLiteral("UseLangFile=0"),
        QStringLiteral("Language=Deutsch"),
        QStringLiteral("unloadall=False"),
        QStringLiteral("SiteID=North=Pit see DesktopDir"),
        QStringLiteral("DesktopDir=/home/op/Desktop"),
        QStringLiteral("ShowMessages=1"),
        QStringLiteral("SaveToOneFile=True"),
        QStringLiteral("SaveLogFile=tRUE"),
        QStringLiteral("LogFileSize=250"),
        QStringLiteral("SMTPServerName=mail.example"),
        QStringLiteral("SMTPPassword=") + platform::ProtectPassword(QStringLiteral("mail pw")),
        QStringLiteral("SMTPTimeout="),
        QStringLiteral("FTPServername note without a value"),
        QStringLiteral("FTPServername=ftp.example"),
        QStringLiteral("FTPUserName ") + QString(100, QLatin1Char('x')),
        QStringLiteral("FTPUserName=bob"),
        QStringLiteral("FTPPassword=plain-old"),
        QStringLiteral("FTPTimeout=12.5"),
    });
    WriteFoundIni();
    // These values are set before the read, so the assertions can tell a key that overwrote its
    // global from one that left it alone.
    opt::ShowMessages = false;
    opt::Language = QStringLiteral("earlier");

    ASSERT_TRUE(opt::ReadAllOptions());
    EXPECT_EQ(opt::Language, QStringLiteral("earlier")) << "taken only while UseLangFile is set";
    EXPECT_FALSE(opt::UnloadAll);
    EXPECT_EQ(opt::SiteID, QStringLiteral("North=Pit see DesktopDir")) << "everything after the first =";
    EXPECT_EQ(opt::DesktopDir, QStringLiteral("/home/op/Desktop"))
        << "a value naming the key is not its line";
    EXPECT_TRUE(opt::ShowMessages);
    EXPECT_TRUE(opt::SaveToOneFile);
    EXPECT_TRUE(opt::SaveLogFile);
    EXPECT_EQ(opt::LogFileSize, 250);
    EXPECT_EQ(opt::SMTPServerName, QStringLiteral("mail.example"));
    EXPECT_EQ(opt::SMTPPassword, QStringLiteral("mail pw"));
    EXPECT_EQ(opt::SMTPTimeout, 0) << "an empty number leaves the global";
    EXPECT_EQ(opt::FTPServername, QStringLiteral("ftp.example")) << "a line without = sets no key";
    EXPECT_EQ(opt::FTPUserName, QStringLiteral("bob"));
    EXPECT_EQ(opt::FTPPassword, QStringLiteral("plain-old"));
    EXPECT_EQ(opt::FTPTimeout, 12.5);
    EXPECT_EQ(modVeloMinerSettings::SettingsRecords[1].left(2), QStringLiteral("3,"))
        << "the logger list too";

    // A re-read: a missing text key empties its global, an empty Boolean keeps its value,
    // and Language follows once UseLangFile is on.
    WriteOptions({QStringLiteral("UseLangFile=1"), QStringLiteral("Language=Deutsch"),
                  QStringLiteral("ShowMessages=")});
    // Here ShowMessages is empty and keeps true from the first read, while the missing SiteID key
    // empties its global.
    ASSERT_TRUE(opt::ReadAllOptions());
    EXPECT_EQ(opt::Language, QStringLiteral("Deutsch"));
    EXPECT_EQ(opt::SiteID, QString());
    EXPECT_TRUE(opt::ShowMessages);
    EXPECT_TRUE(launcher.launches().empty());
}

// The handover starts the control panel program with no arguments, in the install folder,
// minimized with focus. found.ini is then not read, and options.ini is not created.
TEST_F(Options, MissingOptionsOrLoggerFileHandsOverToTheControlPanel) {
    WriteFoundIni();
    EXPECT_FALSE(opt::ReadAllOptions());
    ASSERT_EQ(launcher.launches().size(), 1u);
    const platform::Launch& launch = launcher.launches()[0];
    EXPECT_TRUE(launch.program.endsWith(QStringLiteral("/kohaulop")));
    EXPECT_TRUE(launch.arguments.isEmpty());
    EXPECT_EQ(launch.workingFolder, home.appPath());
    EXPECT_EQ(launch.style, platform::WindowStyle::MinimizedWithFocus);
    EXPECT_EQ(ends, std::vector<int>{3}) << "nothing set up to unload";
    EXPECT_TRUE(modVeloMinerSettings::SettingsRecords[1].isEmpty()) << "found.ini is not read";
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("options.ini")))) << "kohaul never writes it";

    launcher.clear();
    ends.clear();
    QFile::remove(home.file(QStringLiteral("found.ini")));
    WriteOptions({QStringLiteral("UnloadAll=1")});
    // With UnloadAll set, a missing found.ini is no reason to hand over. With UnloadAll off, the
    // same missing file does hand over.
    EXPECT_TRUE(opt::ReadAllOptions()) << "with UnloadAll the logger list is not read";
    EXPECT_TRUE(launcher.launches().empty());
    WriteOptions({QStringLiteral("UnloadAll=0")});
    EXPECT_FALSE(opt::ReadAllOptions());
    ASSERT_EQ(launcher.launches().size(), 1u);
    EXPECT_EQ(ends, std::vector<int>{3});
}

// Settings files edited on other systems end their lines in CR LF, LF or CR alone: every
// settings file kohaul reads takes all three.
TEST_F(Options, SettingsFilesOfEveryLineEnd) {
    // Each line end is printed in hex by SCOPED_TRACE, so a failure names the line end that broke.
    for (const char* end : {"\r\n", "\n", "\r"}) {
        SCOPED_TRACE(QByteArray(end).toHex().toStdString());
        auto lines = [end](const QStringList& text) {
            return (text.join(QLatin1String(end)) + end).toUtf8();
        };
        home.writeFile(QStringLiteral("options.ini"),
                       lines({QStringLiteral("UseLangFile=1"), QStringLiteral("Language=Deutsch"),
                              QStringLiteral("SiteID=North Pit"), QStringLiteral("ShowMessages=1")}));
        // Two records with a comment line between them fill slots 1 and 2. Fields 74 and 92 come
        // back as Description and ConnectionTimeout.
        home.writeFile(QStringLiteral("found.ini"), lines({Record()
                                                               .set(0, QStringLiteral("3"))
                                                               .set(74, QStringLiteral("Tank"))
                                                               .set(92, QStringLiteral("10"))
                                                               .line(1),
                                                           QStringLiteral("# a note"),
                                                           Record()
                                                               .set(0, QStringLiteral("4"))
                                                               .set(74, QStringLiteral("Pump"))
                                                               .set(92, QStringLiteral("12"))
                                                               .line(2)}));
        home.writeFile(QStringLiteral("Deutsch.txt"),
                       lines({QStringLiteral("Font1=Arial"), QStringLiteral("12:1:10:Verbindung"),
                              QStringLiteral("13:1:10:Zeit")}));
        home.writeFile(QStringLiteral("emaillist3.ini"),
                       lines({QStringLiteral("A;Levels"), QStringLiteral("A:a@site.test"),
                              QStringLiteral("B:b@site.test")}));
        home.writeFile(QStringLiteral("comports.ini"),
                       lines({QStringLiteral("COM2=/dev/ttyUSB7"), QStringLiteral("COM3=/dev/ttyUSB0")}));
        // The slots and the language table are cleared so that values from the previous line end
        // cannot satisfy this loop's checks.
        modVeloMinerSettings::ResetAllSlots();
        modLanguage::LangText.fill(QString());

        ASSERT_TRUE(opt::ReadAllOptions());
        EXPECT_EQ(opt::SiteID, QStringLiteral("North Pit"));
        EXPECT_TRUE(opt::ShowMessages);
        EXPECT_EQ(opt::Language, QStringLiteral("Deutsch"));
        EXPECT_EQ(modVeloMinerSettings::Description[1], QStringLiteral("Tank"));
        EXPECT_EQ(modVeloMinerSettings::ConnectionTimeout[1], 10);
        EXPECT_EQ(modVeloMinerSettings::Description[2], QStringLiteral("Pump"));
        EXPECT_EQ(modVeloMinerSettings::ConnectionTimeout[2], 12);
        EXPECT_TRUE(modLanguage::LoadLanguageFile());
        EXPECT_EQ(modLanguage::GetLangText(12), QStringLiteral("Verbindung"));
        EXPECT_EQ(modLanguage::GetLangText(13), QStringLiteral("Zeit"));
        modVeloMinerSettings::Model[1] = QStringLiteral("VX422");
        modVeloMinerSettings::CurrentVeloMiner = 1;
        // In emaillist3.ini the first line gives the schedule description after ";", and each
        // later line gives an address after ":", starting at entry 1.
        modSMTP::LoadEmailList(QStringLiteral("::3"));
        EXPECT_EQ(modSMTP::ScheduleDescriptions[1], QStringLiteral("Levels"));
        EXPECT_EQ(modSMTP::EmailEntries[1].address, QStringLiteral("a@site.test"));
        EXPECT_EQ(modSMTP::EmailEntries[2].address, QStringLiteral("b@site.test"));
        // The map folder is saved and restored so that later tests see the usual one. COM3 maps to
        // the second line's device.
        const QString mapFolder = platform::ComPortMapFolder();
        platform::SetComPortMapFolder(home.appPath());
        EXPECT_EQ(platform::ComPortDevice(3), QStringLiteral("/dev/ttyUSB0"));
        platform::SetComPortMapFolder(mapFolder);
    }
    EXPECT_TRUE(launcher.launches().empty());
}

// An options.ini with nothing to read is taken as a missing one: the control panel is
// started to set the options up, and the log says why.
TEST_F(Options, AnOptionsFileWithNothingToReadHandsOverWithTheReason) {
    WriteFoundIni();
    // A null content stands for a file that fails to read. The binary case gives its length, 20,
    // explicitly so that the embedded zero bytes are kept.
    const struct {
        const char* name;
        QByteArray content;  // a file whose reading fails when null
        const char* why;
    } cases[] = {
        {"empty", QByteArray(""), " is empty"},
        {"only line ends", QByteArray("\r\n\r\n\n"), " is empty"},
        {"binary",
         QByteArray("\x7f"
                    "ELF\x02\x01\x00\x00UseLangFile=1\r\n",
                    20),
         " is not a text file"},
        {"unreadable", QByteArray(), " could not be read ("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = home.file(QStringLiteral("options.ini"));
        // Both removals are needed because the previous case may have left a file or a link at
        // this path.
        QFile::remove(path);
        QDir(path).removeRecursively();
        // A file whose reading fails, for root too: the process's own memory from address 0.
        if (c.content.isNull())
            ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), path));
        else
            home.writeFile(QStringLiteral("options.ini"), c.content);
        QFile::remove(home.file(QStringLiteral("kohaul.log")));
        launcher.clear();
        ends.clear();

        EXPECT_FALSE(opt::ReadAllOptions());
        ASSERT_EQ(launcher.launches().size(), 1u);
        EXPECT_TRUE(launcher.launches()[0].program.endsWith(QStringLiteral("/kohaulop")));
        EXPECT_EQ(ends, std::vector<int>{3});
        // Each reason follows the full path in one log line, and a second line says the control
        // panel was started.
        EXPECT_TRUE(log().contains(QStringLiteral(": The options file ") + path + QLatin1String(c.why)))
            << log().toStdString();
        EXPECT_TRUE(log().contains(QStringLiteral(" : KoHaul Options is started to set the options\r\n")));
    }
}

// ReadSmartIni(section, key) stores a value only for the section "Smart". A numeric value is kept
// in short form, so "1500.0" becomes "1500", and a value that is not a number is ignored.
// WriteSmartIni writes both keys with CR LF line ends.
TEST_F(Options, SmartIniKeepsTheWindowPosition) {
    opt::ReadSmartIni(QStringLiteral("Smart"), QStringLiteral("SmartTop"));
    EXPECT_EQ(opt::SmartTop, QString()) << "no smart.ini: nothing stored";

    home.writeFile(QStringLiteral("smart.ini"), "SmartTop=1500.0\r\nSmartLeft=200\r\n");
    opt::ReadSmartIni(QStringLiteral("Options"), QStringLiteral("SmartTop"));
    EXPECT_EQ(opt::SmartTop, QString()) << "only the section Smart stores";
    opt::ReadSmartIni(QStringLiteral("Smart"), QStringLiteral("SmartTop"));
    opt::ReadSmartIni(QStringLiteral("Smart"), QStringLiteral("SmartLeft"));
    EXPECT_EQ(opt::SmartTop, QStringLiteral("1500"));
    EXPECT_EQ(opt::SmartLeft, QStringLiteral("200"));
    opt::WriteSmartIni();
    EXPECT_EQ(home.readFile(QStringLiteral("smart.ini")), QByteArray("SmartTop=1500\r\nSmartLeft=200\r\n"));

    home.writeFile(QStringLiteral("smart.ini"), "SmartTop=high\r\n");
    opt::ReadSmartIni(QStringLiteral("Smart"), QStringLiteral("SmartTop"));
    EXPECT_EQ(opt::SmartTop, QStringLiteral("1500")) << "a value that is no number changes nothing";
}

// Unlike the log failure, which is reported once, each failed write of smart.ini opens its own
// critical box naming the path. The folder is left in place.
TEST_F(Options, ASmartIniThatCannotBeWrittenIsNamedToTheUserAtEachWrite) {
    // A folder where the file would go: it can be replaced by no file.
    ASSERT_TRUE(QDir(home.appPath()).mkdir(QStringLiteral("smart.ini")));
    opt::SmartTop = QStringLiteral("1500");
    opt::SmartLeft = QStringLiteral("200");
    opt::ShowMessages = true;
    opt::WriteSmartIni();
    opt::WriteSmartIni();
    ASSERT_EQ(boxes.boxes().size(), 2u);
    for (const auto& box : boxes.boxes()) {
        EXPECT_EQ(box.iconName(), QStringLiteral("critical"));
        EXPECT_TRUE(box.text.startsWith(QStringLiteral("The settings file ") +
                                        home.file(QStringLiteral("smart.ini")) +
                                        QStringLiteral(" could not be written")))
            << box.text.toStdString();
    }
    EXPECT_TRUE(QFileInfo(home.file(QStringLiteral("smart.ini"))).isDir());
}

TEST_F(Options, TopmostFollowsTheLoadedWindowOnly) {
    // Before the window exists, SetTopmost and ClearTopmost do not create it. Once it is shown,
    // they set and clear WindowStaysOnTopHint, and the window stays visible after the flag
    // changes.
    opt::ClearTopmost();
    opt::SetTopmost();
    EXPECT_FALSE(frmSmart::isLoaded()) << "nothing happens before the window has been shown";
    modMessages::SmartVisible = true;
    frmSmart& window = frmSmart::instance();
    window.show();
    opt::SetTopmost();
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    opt::ClearTopmost();
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window.isVisible());
}

}  // namespace
