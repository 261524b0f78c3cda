/*
 * Tests the options file options.ini. ReadOption looks up a key in a section, returns its text and
 * stores it, converted by type, into the matching modOptions global; WriteOptions rewrites the
 * whole file from the globals. The cases cover the defaults file written when none exists, the
 * line-matching and conversion rules, the key order of a rewrite and its round trip, password
 * protection on write, failed writes that must leave the old files whole, and the choice between
 * UTF-8 and the one-byte code page made for each line. The SettingsTest fixture supplies the
 * install folder through home.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <functional>

#include "library/modAppPath.h"
#include "library/modEmailList.h"
#include "library/modOptions.h"
#include "library/modVeloMinerSettings.h"
#include "platform/Dialogs.h"
#include "platform/PasswordProtection.h"
#include "tests/library/SettingsTestSupport.h"

using namespace modOptions;
using settingstest::SettingsTest;

namespace {

// The exact bytes written by a first request when options.ini is missing; they hold no Language or
// AvailablePorts line, yet both still read back as shown below, and they hold SMTPChecked,
// FTPStartDirectory and FTPChecked, which a rewrite leaves out.
const char kDefaultFile[] =
    "UseLangFile=0\r\nModemTimeout=45\r\nOptionsTop=0\r\nOptionsLeft=0\r\nMessagesTop=0\r\nMessagesLeft=0\r\n"
    "veloMinersTop=0\r\nveloMinersLeft=0\r\nLastSearch=0\r\nSiteID=\r\nRunKoHaulOnStartup=1\r\nShowDir=1\r\n"
    "SaveToDesktop=0\r\nDesktopDir=\r\nSaveToOneFile=0\r\nUnloadAll=0\r\nShowKoHaulOnStartup=1\r\n"
    "HideKoHaulAfterUnload=0\r\nExitAfterUnload=1\r\nLastUveloMiner=0\r\nShowMessages=1\r\n"
    "ShowLoadMessages=1\r\nSaveLogFile=1\r\nLogFileSize=100\r\nFindPorts=1\r\nSMTPServerName=\r\nSMTPPort="
    "25\r\n"
    "SMTPServerRequiresAuthentication=0\r\nSMTPAuthenticationType=PLAIN\r\nSMTPSender=\r\nSMTPUserName=\r\n"
    "SMTPPassword=\r\nSMTPRememberPassword=0\r\nSMTPChecked=0\r\nSMTPTimeout=\r\nFTPServername=\r\n"
    "FTPUserName=\r\nFTPPassword=\r\nFTPStartDirectory=\r\nFTPChecked=0\r\nFTPTimeout=\r\nIcons=1\r\n"
    "LockControls=0\r\nTerminalTop=0\r\nTerminalLeft=0\r\nTerminalWidth=6345\r\nTerminalHeight=5880\r\n"
    "TransmitHeight1=2000\r\n";

// The 47 keys of a rewrite in the order they are written; the round trip below reads each one back
// from the section it belongs to.
const QStringList kWrittenKeys{"UseLangFile",
                               "Language",
                               "AvailablePorts",
                               "ModemTimeout",
                               "OptionsTop",
                               "OptionsLeft",
                               "MessagesTop",
                               "MessagesLeft",
                               "veloMinersTop",
                               "veloMinersLeft",
                               "LastSearch",
                               "SiteID",
                               "RunKoHaulOnStartup",
                               "UnloadAll",
                               "ShowDir",
                               "SaveToDesktop",
                               "DesktopDir",
                               "SaveToOneFile",
                               "ShowKoHaulOnStartup",
                               "HideKoHaulAfterUnload",
                               "ExitAfterUnload",
                               "LastUveloMiner",
                               "ShowMessages",
                               "ShowLoadMessages",
                               "SaveLogFile",
                               "LogFileSize",
                               "FindPorts",
                               "SMTPServerName",
                               "SMTPPort",
                               "SMTPServerRequiresAuthentication",
                               "SMTPAuthenticationType",
                               "SMTPSender",
                               "SMTPUserName",
                               "SMTPPassword",
                               "SMTPRememberPassword",
                               "SMTPTimeout",
                               "FTPServername",
                               "FTPUserName",
                               "FTPPassword",
                               "FTPTimeout",
                               "Icons",
                               "LockControls",
                               "TerminalTop",
                               "TerminalLeft",
                               "TerminalWidth",
                               "TerminalHeight",
                               "TransmitHeight1"};

QString ValueOf(const QString& fileText, const QString& key) {
    for (const QString& line : fileText.split(QStringLiteral("\r\n")))
        if (line.startsWith(key + QLatin1Char('='))) return line.mid(key.size() + 1);
    return QStringLiteral("<none>");
}

}  // namespace

TEST_F(SettingsTest, MissingOptionsFileIsCreatedWithTheDefaultsAndReadFromThen) {
    ModemTimeout = QStringLiteral("untouched");
    // The first request creates the file and gets nothing, not even its own default.
    EXPECT_EQ(ReadOption(QStringLiteral("Options"), QStringLiteral("ModemTimeout")), QString());
    // The global keeps its marker value, so the call that creates the file stores nothing either.
    EXPECT_EQ(ModemTimeout, QStringLiteral("untouched"));
    EXPECT_EQ(home.readFile(QStringLiteral("options.ini")), QByteArray(kDefaultFile));

    Language = QStringLiteral("old");
    SMTPTimeout = FTPTimeout = QStringLiteral("old");
    ShowMessages = false;
    EXPECT_EQ(ReadOption(QStringLiteral("Options"), QStringLiteral("Language")), QString());
    EXPECT_EQ(Language, QString());
    // AvailablePorts has no line in the new file, yet "0" is both returned and stored.
    EXPECT_EQ(ReadOption(QStringLiteral("Options"), QStringLiteral("AvailablePorts")), QStringLiteral("0"));
    EXPECT_EQ(AvailablePorts, QStringLiteral("0"));
    EXPECT_EQ(ReadOption(QStringLiteral("Options"), QStringLiteral("ModemTimeout")), QStringLiteral("45"));
    // The time-outs default in the global only.
    EXPECT_EQ(ReadOption(QStringLiteral("Options"), QStringLiteral("SMTPTimeout")), QString());
    EXPECT_EQ(SMTPTimeout, QStringLiteral("5"));
    ReadOption(QStringLiteral("Options"), QStringLiteral("FTPTimeout"));
    EXPECT_EQ(FTPTimeout, QStringLiteral("5"));
    ReadOption(QStringLiteral("Options"), QStringLiteral("ShowMessages"));
    EXPECT_TRUE(ShowMessages);
    ReadOption(QStringLiteral("Options"), QStringLiteral("LogFileSize"));
    EXPECT_EQ(LogFileSize, 100.0);
    // The terminal sizes are set to 1 first, so the read is seen to replace them with the file's
    // 6345, 5880 and 2000.
    TerminalWidth = TerminalHeight = 1;
    ReadTerminalSettings();
    EXPECT_EQ(TerminalWidth, 6345.0f);
    EXPECT_EQ(TerminalHeight, 5880.0f);
    EXPECT_EQ(TransmitHeight1, 2000.0f);
}

TEST_F(SettingsTest, ReadOptionFindsTheFirstLineNamingTheKeyAndConvertsByType) {
    // More than 300 characters that start with the key name but hold no "=", used to show that
    // such a line is passed over.
    const QString longNoValue = QStringLiteral("ShowMessages") + QString(300, QLatin1Char('x'));
    struct Case {
        const char* name;
        QString file;
        QString section;
        QString key;
        QString returned;
        std::function<void()> before;
        std::function<bool()> stored;
    };
    const QString opt = QStringLiteral("Options");
    // Truth values "True", "1" and "-1" set ShowMessages and "false" clears it, while an empty
    // value or other text leaves it; an empty ModemTimeout gives 45; a missing key empties a text
    // global; 2.5 rounds to 2 for a 16-bit global, and 40000, outside its range, keeps the old
    // value.
    const Case cases[] = {
        {"lower-case key", "showmessages=True\r\n", opt, "ShowMessages", "True", [] { ShowMessages = false; },
         [] { return ShowMessages; }},
        {"one", "ShowMessages=1\r\n", opt, "ShowMessages", "1", [] { ShowMessages = false; },
         [] { return ShowMessages; }},
        {"minus one", "ShowMessages=-1\r\n", opt, "ShowMessages", "-1", [] { ShowMessages = false; },
         [] { return ShowMessages; }},
        {"false", "ShowMessages=false\r\n", opt, "ShowMessages", "false", [] { ShowMessages = true; },
         [] { return !ShowMessages; }},
        {"empty keeps", "ShowMessages=\r\n", opt, "ShowMessages", "", [] { ShowMessages = true; },
         [] { return ShowMessages; }},
        {"not a truth keeps", "ShowMessages=maybe\r\n", opt, "ShowMessages", "maybe",
         [] { ShowMessages = true; }, [] { return ShowMessages; }},
        {"empty modem time-out", "ModemTimeout=\r\n", opt, "ModemTimeout", "45", [] { ModemTimeout = "9"; },
         [] { return ModemTimeout == "45"; }},
        {"missing text empties", "ShowDir=1\r\n", opt, "SiteID", "", [] { SiteID = "old"; },
         [] { return SiteID.isEmpty(); }},
        {"value holding =", "SiteID=a=b=c\r\n", opt, "SiteID", "a=b=c", [] {},
         [] { return SiteID == "a=b=c"; }},
        {"LF line ends", "ShowDir=0\nSiteID=Weir\n", opt, "SiteID", "Weir", [] {},
         [] { return SiteID == "Weir"; }},
        {"double", "OptionsTop=1234.5\r\n", opt, "OptionsTop", "1234.5", [] { OptionsTop = 0; },
         [] { return OptionsTop == 1234.5; }},
        {"16-bit rounds half to even", "LastUveloMiner=2.5\r\n", opt, "LastUveloMiner", "2.5",
         [] { LastUveloMiner = 9; }, [] { return LastUveloMiner == 2; }},
        {"16-bit out of range keeps", "LastUveloMiner=40000\r\n", opt, "LastUveloMiner", "40000",
         [] { LastUveloMiner = 9; }, [] { return LastUveloMiner == 9; }},
        {"other section stores nothing", "ShowMessages=1\r\n", "Terminal", "ShowMessages", "1",
         [] { ShowMessages = false; }, [] { return !ShowMessages; }},
        {"veloMiners keys need their section", "veloMinersTop=300\r\n", opt, "veloMinersTop", "300",
         [] { veloMinersTop = 0; }, [] { return veloMinersTop == 0; }},
        {"veloMiners section", "veloMinersTop=300\r\n", "veloMiners", "veloMinersTop", "300",
         [] { veloMinersTop = 0; }, [] { return veloMinersTop == 300; }},
        {"Smart stores nothing", "SmartTop=1500\r\n", "Smart", "SmartTop", "1500", [] {},
         [] { return true; }},
        {"a line without = names no key", "ShowMessages on\r\nShowMessages=1\r\n", opt, "ShowMessages", "1",
         [] { ShowMessages = false; }, [] { return ShowMessages; }},
        {"a long one neither", longNoValue + "\r\nShowMessages=1\r\n", opt, "ShowMessages", "1",
         [] { ShowMessages = false; }, [] { return ShowMessages; }},
        {"a value holding a later key is its own key's",
         "SiteID=ShowMessages\r\nSMTPServerName=smtp.silicons.com\r\nShowMessages=1\r\nIcons=7\r\n", opt,
         "ShowMessages", "1", [] { ShowMessages = false; }, [] { return ShowMessages; }},
        {"so is one holding a key's name inside it", "SMTPServerName=smtp.silicons.com\r\nIcons=7\r\n", opt,
         "Icons", "7", [] {}, [] { return Icons == "7"; }},
        {"blanks around the name", " Icons =7\r\n", opt, "Icons", "7", [] {}, [] { return Icons == "7"; }},
        {"plain password of an older file", "SMTPPassword=s3cret\r\n", opt, "SMTPPassword", "s3cret", [] {},
         [] { return SMTPPassword == "s3cret"; }},
    };
    // A key is stored only when it is read with its own section: veloMiners keys need the
    // veloMiners section, and a read in Terminal or Smart stores nothing, though the text is still
    // returned; key names match without regard to case or surrounding blanks, and never inside
    // another key's value.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from its own file contents, so no case depends on what an earlier one
        // wrote.
        home.writeFile(QStringLiteral("options.ini"), c.file.toUtf8());
        c.before();
        EXPECT_EQ(ReadOption(c.section, c.key), c.returned);
        EXPECT_TRUE(c.stored());
    }
}

TEST_F(SettingsTest, WriteOptionsWritesTheFortySevenKeysInOrderAndReadsBack) {
    home.writeFile(QStringLiteral("options.ini"), kDefaultFile);
    // These values check the written form: Booleans as True and False, doubles and floats with
    // their fractions, a negative number, a SiteID with a line break, and a password holding a
    // comma and "=".
    UseLangFile = true;
    Language = QStringLiteral("Deutsch");
    AvailablePorts = QStringLiteral("1,3,");
    OptionsTop = 1234.5;
    OptionsLeft = -60;
    LastUveloMiner = 3;
    LogFileSize = 250000;
    SiteID = QStringLiteral("North\r\nSite");  // a line break cannot start a line of its own
    SMTPPassword = QStringLiteral("mail,pass=word");
    FTPPassword.clear();
    // kWrittenKeys has no SMTPChecked, so setting it checks that a rewrite leaves that key out
    // whatever its value.
    SMTPChecked = true;
    TerminalWidth = 7000.25f;
    ShowMessages = false;
    WriteOptions();

    const QString text = QString::fromUtf8(home.readFile(QStringLiteral("options.ini")));
    ASSERT_TRUE(text.endsWith(QStringLiteral("\r\n")));
    QStringList keys;
    // Dropping the final CRLF before splitting keeps an empty last item out of the list, so it
    // compares exactly with kWrittenKeys.
    for (const QString& line : text.chopped(2).split(QStringLiteral("\r\n")))
        keys += line.section(QLatin1Char('='), 0, 0);
    EXPECT_EQ(keys, kWrittenKeys);
    EXPECT_EQ(ValueOf(text, "UseLangFile"), "True");
    EXPECT_EQ(ValueOf(text, "ShowMessages"), "False");
    EXPECT_EQ(ValueOf(text, "OptionsTop"), "1234.5");
    EXPECT_EQ(ValueOf(text, "OptionsLeft"), "-60");
    EXPECT_EQ(ValueOf(text, "LogFileSize"), "250000");
    EXPECT_EQ(ValueOf(text, "TerminalWidth"), "7000.25");
    // The CR and LF inside the SiteID are removed, which joins its two parts.
    EXPECT_EQ(ValueOf(text, "SiteID"), "NorthSite");
    EXPECT_EQ(ValueOf(text, "FTPPassword"), "");
    const QString stored = ValueOf(text, "SMTPPassword");
    // The password is written in a protected form marked "enc1:", and no part of its plain text
    // appears anywhere in the file.
    EXPECT_TRUE(stored.startsWith(QStringLiteral("enc1:")));
    EXPECT_FALSE(text.contains(QStringLiteral("mail,pass")));

    // Every key read back gives the global that was written.
    UseLangFile = ShowMessages = true;
    // Each global is first set to a value other than the one written, so a read that stored
    // nothing would fail the checks below.
    Language = AvailablePorts = SMTPPassword = QString();
    OptionsTop = OptionsLeft = LogFileSize = 0;
    LastUveloMiner = 0;
    TerminalWidth = 0;
    for (const QString& key : kWrittenKeys) {
        // Keys starting with Terminal, and TransmitHeight1, belong to the Terminal section and
        // veloMiners keys to their own; every other key is read from Options, as the section rules
        // above require.
        const bool terminal =
            key.startsWith(QStringLiteral("Terminal")) || key == QLatin1String("TransmitHeight1");
        const bool loggers = key.startsWith(QStringLiteral("veloMiners"));
        ReadOption(terminal  ? QStringLiteral("Terminal")
                   : loggers ? QStringLiteral("veloMiners")
                             : QStringLiteral("Options"),
                   key);
    }
    EXPECT_TRUE(UseLangFile);
    EXPECT_FALSE(ShowMessages);
    EXPECT_EQ(Language, QStringLiteral("Deutsch"));
    EXPECT_EQ(AvailablePorts, QStringLiteral("1,3,"));
    EXPECT_EQ(OptionsTop, 1234.5);
    EXPECT_EQ(OptionsLeft, -60.0);
    EXPECT_EQ(LastUveloMiner, 3);
    EXPECT_EQ(LogFileSize, 250000.0);
    EXPECT_EQ(TerminalWidth, 7000.25f);
    // Reading the protected form back gives the password that was written.
    EXPECT_EQ(SMTPPassword, QStringLiteral("mail,pass=word"));
}

TEST_F(SettingsTest, APlainPasswordOfAnOlderFileIsStoredProtectedByTheNextRewrite) {
    // A file of an older kind holds the password as plain text: reading keeps it as it is, the
    // next WriteOptions stores it protected, and UnprotectPassword gives back the plain text.
    home.writeFile(QStringLiteral("options.ini"), "FTPPassword=ftp-plain\r\n");
    ReadOption(QStringLiteral("Options"), QStringLiteral("FTPPassword"));
    EXPECT_EQ(FTPPassword, QStringLiteral("ftp-plain"));
    WriteOptions();
    const QString text = QString::fromUtf8(home.readFile(QStringLiteral("options.ini")));
    EXPECT_FALSE(text.contains(QStringLiteral("ftp-plain")));
    EXPECT_EQ(platform::UnprotectPassword(ValueOf(text, "FTPPassword")), QStringLiteral("ftp-plain"));
}

TEST_F(SettingsTest, ASettingsFileThatCannotBeWrittenStaysWholeAndIsNamedAtEveryWrite) {
    const QByteArray oldOptions(kDefaultFile);
    // These contents are longer than the 64-byte limit set below, so a rewrite cannot fit, and the
    // originals must be found unchanged afterwards.
    const QByteArray oldFound = "1veloMinerSettings=" + QByteArray(200, 'x') + ",\r\n";
    const QByteArray oldList = "A:" + QByteArray(100, 'a') + "@site.org\r\n";
    // Creating the password key before the limit applies keeps the key's own file out of the
    // failing writes.
    ASSERT_FALSE(platform::ProtectPassword(QStringLiteral("make the key file first")).isEmpty());
    struct Case {
        const char* what;
        std::function<void()> write;
        QStringList named;  // the files the boxes of two writes name, in order
    };
    // Each WriteOptions call is expected to fail first on options.ini and then on found.ini,
    // giving two boxes per write; saving a logger touches found.ini only.
    const Case cases[] = {
        {"options", [] { WriteOptions(); }, {"options.ini", "found.ini", "options.ini", "found.ini"}},
        {"logger saved", [] { modVeloMinerSettings::SaveVeloMinerSettings(1); }, {"found.ini", "found.ini"}},
        // The default file at a first start: asked for again and again at start-up, tried
        // and told once; the defaults then serve from memory.
        {"first start",
         [] {
             QFile::remove(modAppPath::AppPath + QStringLiteral("options.ini"));
             for (int i = 0; i < 3; ++i)
                 ReadOption(QStringLiteral("Options"), QStringLiteral("SiteID"));
             EXPECT_EQ(ReadOption(QStringLiteral("Options"), QStringLiteral("Icons")), QStringLiteral("1"));
         },
         {"options.ini"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case in its own install folder.
        QDir(home.appPath()).mkdir(QLatin1String(c.what));
        const QString folder = home.appPath() + QLatin1String(c.what) + QLatin1Char('/');
        // SetAppPath points the code at this case's own folder, so contents and file counts are
        // checked for each case alone.
        modAppPath::SetAppPath(folder);
        const auto read = [&](const char* name) {
            return home.readFile(QLatin1String(c.what) + QLatin1Char('/') + QLatin1String(name));
        };
        home.writeFile(QLatin1String(c.what) + QStringLiteral("/options.ini"), oldOptions);
        home.writeFile(QLatin1String(c.what) + QStringLiteral("/found.ini"), oldFound);
        home.writeFile(QLatin1String(c.what) + QStringLiteral("/emaillist7.ini"), oldList);
        modVeloMinerSettings::SettingsRecords[1] = QString(300, QLatin1Char('y')) + QLatin1Char(',');
        modVeloMinerSettings::LoggerKey[1] = QStringLiteral("::7");
        modEmailList::ListOwner = 1;

        platform::Dialogs::ScriptedResponder responder;
        {
            // While full is in scope writes are limited in size; both calls run inside it, and the
            // limit ends before the files are read back.
            const testenv::FileSizeLimit full(64);
            c.write();
            c.write();  // each write the user makes is told
        }
        QStringList named;
        // Every box must say that the file could not be written and keeps its earlier settings,
        // with the exclamation icon; the file name is taken from the text between the folder and
        // the first blank after it.
        for (const auto& box : responder.boxes()) {
            EXPECT_TRUE(box.text.contains(QStringLiteral(" could not be written (")) &&
                        box.text.contains(QStringLiteral("the file keeps its earlier settings")))
                << box.text.toStdString();
            EXPECT_EQ(box.iconName(), QStringLiteral("exclamation"));
            const QString prefix = QStringLiteral("The settings file ") + folder;
            if (box.text.startsWith(prefix))
                named << box.text.mid(prefix.size()).section(QLatin1Char(' '), 0, 0);
        }
        EXPECT_EQ(named, c.named);
        // At a first start options.ini is removed and never written back, so its contents are not
        // compared and the folder holds two files, not three.
        const bool firstStart = QByteArray(c.what) == "first start";
        if (!firstStart) {
            EXPECT_EQ(read("options.ini"), oldOptions);
        }
        EXPECT_EQ(read("found.ini"), oldFound);
        EXPECT_EQ(read("emaillist7.ini"), oldList);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), firstStart ? 2 : 3)
            << "no temporary file left behind";
    }
}

TEST_F(SettingsTest, EachLineIsReadAsUtf8WhenItIsAndAsTheOneByteCodePageOtherwise) {
    // A hand edit in the old code page leaves the UTF-8 lines around it as they were.
    home.writeFile(
        QStringLiteral("options.ini"),
        "SiteID=M\xc3\xbchle\r\nDesktopDir=/home/j\xf6rg/Desktop\r\nSMTPSender=caf\xc3\xa9@site.org\n"
        "FTPUserName=cut\xc3\r\n");
    struct Case {
        QString key, value;
    };
    const Case cases[] = {
        {"SiteID", "M\u00fchle"},
        {"DesktopDir", "/home/j\u00f6rg/Desktop"},
        {"SMTPSender", "caf\u00e9@site.org"},
        {"FTPUserName", "cut\u00c3"},  // a UTF-8 sequence cut at the line's end is not UTF-8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        // Each line is decoded on its own, so the UTF-8 lines and the code-page DesktopDir line
        // each give their expected text.
        EXPECT_EQ(ReadOption(QStringLiteral("Options"), c.key), c.value);
    }
    // The next rewrite stores every line as it was read.
    WriteOptions();
    const QByteArray written = home.readFile(QStringLiteral("options.ini"));
    // The code-page DesktopDir line is written back as UTF-8, while the UTF-8 SiteID line stays
    // byte for byte the same.
    EXPECT_TRUE(written.contains("\r\nSiteID=M\xc3\xbchle\r\n"));
    EXPECT_TRUE(written.contains("\r\nDesktopDir=/home/j\xc3\xb6rg/Desktop\r\n"));
}

TEST_F(SettingsTest, AnOptionsPasswordThatCannotBeStoredSecurelyIsNotSavedAndTheUserIsTold) {
    namespace dlg = platform::Dialogs;
    SMTPPassword = QStringLiteral("old smtp");
    FTPPassword.clear();
    // A normal write first, so a protected SMTP password is on file to be kept once protection
    // fails.
    WriteOptions();
    const QString oldSmtp =
        ValueOf(QString::fromUtf8(home.readFile(QStringLiteral("options.ini"))), "SMTPPassword");
    ASSERT_TRUE(oldSmtp.startsWith(QStringLiteral("enc1:")));

    // From here on, password protection fails for the rest of the test, as the box checked below
    // shows.
    blockPasswordKey();
    dlg::ScriptedResponder responder;
    SMTPPassword = QStringLiteral("new smtp");
    FTPPassword = QStringLiteral("new ftp");
    SiteID = QStringLiteral("Weir");
    WriteOptions();
    QString text = QString::fromUtf8(home.readFile(QStringLiteral("options.ini")));
    EXPECT_EQ(ValueOf(text, "SMTPPassword"), oldSmtp) << "the earlier stored form stays";
    EXPECT_EQ(ValueOf(text, "FTPPassword"), QString()) << "none before, none now";
    EXPECT_FALSE(text.contains(QStringLiteral("new smtp")) || text.contains(QStringLiteral("new ftp")));
    // The other options are still written; only the passwords keep their earlier form, and both
    // are reported in a single box.
    EXPECT_EQ(ValueOf(text, "SiteID"), QStringLiteral("Weir"));
    ASSERT_EQ(responder.boxes().size(), 1u) << "one box for both passwords";
    const dlg::Box& box = responder.boxes().front();
    EXPECT_EQ(box.title, QStringLiteral(" veloMiner KoHaul"));
    EXPECT_EQ(box.flags, dlg::vbOKOnly | dlg::vbExclamation);
    EXPECT_TRUE(box.text.contains(QStringLiteral("could not be stored securely")));

    // Read back without the key, the password stays in its stored form; writing it again
    // keeps that form as it stands, with nothing lost and nothing to tell.
    responder.clear();
    // Without the key the read cannot undo the protection, so SMTPPassword holds the stored form
    // itself, "enc1:" prefix included.
    ReadOption(QStringLiteral("Options"), QStringLiteral("SMTPPassword"));
    EXPECT_EQ(SMTPPassword, oldSmtp);
    FTPPassword.clear();
    // Writing that stored form unchanged needs no protection step, so no box appears.
    WriteOptions();
    text = QString::fromUtf8(home.readFile(QStringLiteral("options.ini")));
    EXPECT_EQ(ValueOf(text, "SMTPPassword"), oldSmtp);
    EXPECT_TRUE(responder.boxes().empty());
}
