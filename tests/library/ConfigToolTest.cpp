// kohaul-config, run as its executable: the passwords of an install folder come from the
// standard input or a file of the user's own, never from a command line that every user
// of the computer can read; it writes the control panel's defaults and keys, and refuses
// what the control panel's logger window would not take, writing nothing.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <map>
#include <ostream>
#include <string>
#include <tuple>

#include "platform/PasswordProtection.h"
#include "platform/SmallFile.h"
#include "platform/TextFile.h"
#include "platform/UserSetting.h"
#include "tests/common/ProgramRun.h"
#include "tests/common/TestEnv.h"
#include "tests/peers/SmtpPeer.h"

// Texts in test messages as text.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

struct Outcome {
    int exitCode = -1;
    QString output;
    QString errors;
};

// The tool run with the arguments, through the wrapper when one is given
// (testenv::AsScheduled).
Outcome RunConfig(const QStringList& arguments, const QByteArray& input = {},
                  const QStringList& wrapper = {}) {
    QProcess config;
    if (wrapper.isEmpty())
        config.start(QStringLiteral(KOHAUL_CONFIG_PATH), arguments);
    else
        config.start(wrapper.first(),
                     wrapper.mid(1) + QStringList{QStringLiteral(KOHAUL_CONFIG_PATH)} + arguments);
    EXPECT_TRUE(config.waitForStarted(10000));
    config.write(input);
    config.closeWriteChannel();
    EXPECT_TRUE(config.waitForFinished(30000));
    return {config.exitCode(), QString::fromUtf8(config.readAllStandardOutput()),
            QString::fromUtf8(config.readAllStandardError())};
}

QStringList Lines(const QString& path) {
    return platform::ReadTextLines(path).value_or(QStringList());
}

// The value of the key in the options.ini of the folder.
QString OptionValue(const QString& folder, const QString& key) {
    for (const QString& line : Lines(folder + QStringLiteral("/options.ini")))
        if (line.startsWith(key + QLatin1Char('='))) return line.mid(key.size() + 1);
    return QString();
}

// Field k of found.ini's line n (1 on) in the folder.
QString FoundField(const QString& folder, int line, int field) {
    const QString text = Lines(folder + QStringLiteral("/found.ini")).value(line - 1);
    return text.mid(text.indexOf(QLatin1Char('=')) + 1).split(QLatin1Char(',')).value(field);
}

// The bytes of a file, or "<none>" when there is none.
std::string Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("<none>");
}

// logger-sim serving the scenario on a loopback TCP port until the object ends.
class LoggerSim {
public:
    LoggerSim(const QString& folder, const QByteArray& scenario) {
        const QString path = folder + QStringLiteral("/logger.scenario");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(scenario) != scenario.size()) return;
        file.close();
        process_.start(QStringLiteral(LOGGER_SIM_PATH),
                       {QStringLiteral("--scenario"), path, QStringLiteral("--tcp"), QStringLiteral("0")});
        testenv::PumpUntil(
            [this] {
                while (process_.canReadLine()) {
                    const QString line = QString::fromUtf8(process_.readLine()).trimmed();
                    if (line.startsWith(QLatin1String("tcp-port="))) port_ = line.mid(9);
                }
                return !port_.isEmpty() || process_.state() == QProcess::NotRunning;
            },
            10000);
    }
    ~LoggerSim() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(5000);
    }
    QString port() const { return port_; }

private:
    QProcess process_;
    QString port_;
};

QStringList Arguments(const QString& install, const QStringList& options, const QStringList& loggers) {
    QStringList arguments{QStringLiteral("--install"), install};
    for (const QString& option : options)
        arguments << QStringLiteral("--option") << option;
    for (const QString& logger : loggers)
        arguments << QStringLiteral("--logger") << logger;
    return arguments;
}

// A new folder gets the options a new options.ini holds and keys from the counter, as the
// control panel gives them; a folder that has a counter already goes on from it. Each
// logger is written as the add window writes it (added by hand, which a port search keeps),
// and the start folder is left as the control panel's first start leaves one.
TEST(ConfigTool, WritesTheControlPanelsDefaultsAndKeys) {
    testenv::TempHome home;
    const QString install = home.root() + QStringLiteral("/install-new");
    const QString start = home.root() + QStringLiteral("/start");
    const QString tcp =
        QStringLiteral("link=127.0.0.1:4004;model=VX422;description=Weir_4;schedules=AK;csv=AK");
    const QString serial = QStringLiteral(
        "link=4;model=VX722 Series 3;description=Pond;schedules=X;html=X;csv=X;ulast=X;timeout=35");
    const Outcome written = RunConfig(Arguments(install, {QStringLiteral("SiteID=Hill 4")}, {tcp, serial})
                                      << QStringLiteral("--register") << start);
    ASSERT_EQ(written.exitCode, 0) << written.errors.toStdString();
    // What the add window stores: model and series, the parity as its list names it, 10
    // for a time-out not given, and field 72 set.
    const std::tuple<int, int, const char*> fields[] = {
        {1, 1, "VX422"}, {1, 72, "1"},   {1, 92, "10"},  {1, 4, ""},   {2, 1, "VX722 Series 3"},
        {2, 3, "9600"},  {2, 4, "None"}, {2, 7, "NOFC"}, {2, 72, "1"}, {2, 92, "35"},
    };
    for (const auto& [line, field, value] : fields)
        EXPECT_EQ(FoundField(install, line, field), QLatin1String(value)) << line << " " << field;
    // The install folder is stamped and recorded for the start folder; a stamp there stays.
    const QString stamp = Lines(install + QStringLiteral("/install.ini")).value(0);
    EXPECT_TRUE(stamp.startsWith(QStringLiteral("KoHaul was installed on "))) << stamp.toStdString();
    EXPECT_EQ(platform::GetSetting(platform::SettingKeyForFolder(start)), install);
    const std::pair<const char*, const char*> defaults[] = {
        {"TerminalWidth", "6345"},   {"TerminalHeight", "5880"},
        {"TransmitHeight1", "2000"}, {"Language", "English"},
        {"ModemTimeout", "45"},      {"ShowMessages", "True"},
        {"SiteID", "Hill 4"},        {"Icons", "3"}};
    for (const auto& [key, value] : defaults)
        EXPECT_EQ(OptionValue(install, QLatin1String(key)), QLatin1String(value)) << key;
    EXPECT_EQ(FoundField(install, 1, 76), QStringLiteral("::2"));
    EXPECT_EQ(FoundField(install, 2, 76), QStringLiteral("::3"));
    // Schedules A and K of the job-based grid, X of the older one; every other box clear.
    EXPECT_EQ(FoundField(install, 1, 8), QStringLiteral("1"));
    EXPECT_EQ(FoundField(install, 1, 9), QStringLiteral("0"));
    EXPECT_EQ(FoundField(install, 1, 18), QStringLiteral("1"));
    EXPECT_EQ(FoundField(install, 2, 12), QStringLiteral("1"));
    EXPECT_EQ(FoundField(install, 2, 48), QStringLiteral("1")) << "HTML of X";

    // The counter of a folder in use goes on; its options stay but for those given.
    const QString used = home.root() + QStringLiteral("/install-used");
    QDir().mkpath(used);
    ASSERT_TRUE(platform::WriteTextLines(
        used + QStringLiteral("/options.ini"),
        {QStringLiteral("Icons=14"), QStringLiteral("TerminalWidth=7000"), QStringLiteral("SiteID=Old")}));
    const Outcome again = RunConfig(Arguments(used, {QStringLiteral("siteid=New")}, {tcp}));
    ASSERT_EQ(again.exitCode, 0) << again.errors.toStdString();
    EXPECT_EQ(FoundField(used, 1, 76), QStringLiteral("::15"));
    EXPECT_EQ(OptionValue(used, QStringLiteral("Icons")), QStringLiteral("15"));
    EXPECT_EQ(OptionValue(used, QStringLiteral("TerminalWidth")), QStringLiteral("7000"));
    EXPECT_EQ(OptionValue(used, QStringLiteral("SiteID")), QStringLiteral("New"));

    // A folder stamped already keeps its stamp.
    ASSERT_TRUE(platform::WriteTextLines(used + QStringLiteral("/install.ini"), {QStringLiteral("Kept 4")}));
    ASSERT_EQ(RunConfig(Arguments(used, {}, {tcp}) << QStringLiteral("--register") << start).exitCode, 0);
    EXPECT_EQ(Lines(used + QStringLiteral("/install.ini")), QStringList{QStringLiteral("Kept 4")});
    EXPECT_EQ(platform::GetSetting(platform::SettingKeyForFolder(start)), used);

    // A modem's link as the add window stores it: its port, the number (its "," kept as
    // "|"), the initialisation string and the modem's rate; no stop bits, no flow control.
    const QString modem = home.root() + QStringLiteral("/install-modem");
    const Outcome dialled = RunConfig(Arguments(
        modem, {},
        {QStringLiteral("link=5;model=VX722 Series 1;phone=9,555 1234;init=ATQ0V1;modembaud=19200")}));
    ASSERT_EQ(dialled.exitCode, 0) << dialled.errors.toStdString();
    const std::pair<int, const char*> modemFields[] = {{0, "5"},     {3, "9|555 1234"}, {4, "ATQ0V1"},
                                                       {5, "19200"}, {6, ""},           {7, ""}};
    for (const auto& [field, value] : modemFields)
        EXPECT_EQ(FoundField(modem, 1, field), QLatin1String(value)) << field;
}

// As a script or a scheduler starts it, without a display or a runtime folder, the tool
// writes the folder and prints nothing.
TEST(ConfigTool, WithoutADisplayItWritesTheFolderAndPrintsNothing) {
    testenv::TempHome home;
    const QString install = home.root() + QStringLiteral("/install-new");
    for (const QStringList& display :
         {QStringList(), QStringList{QStringLiteral("DISPLAY=") + testenv::UnservedDisplay()}}) {
        SCOPED_TRACE(display.join(QLatin1Char(' ')).toStdString());
        QDir(install).removeRecursively();
        const Outcome written = RunConfig(Arguments(install, {QStringLiteral("SiteID=Hill 4")},
                                                    {QStringLiteral("link=127.0.0.1:4004;model=VX422")}),
                                          {}, testenv::AsScheduled(home, display));
        EXPECT_EQ(written.exitCode, 0);
        EXPECT_EQ(written.output + written.errors, QString());
        EXPECT_EQ(OptionValue(install, QStringLiteral("SiteID")), QStringLiteral("Hill 4"));
        EXPECT_EQ(FoundField(install, 1, 1), QStringLiteral("VX422"));
    }
}

// What the logger window would refuse, or could not show, is refused with the reason, and
// the folder stays as it was; the choices at the window's limits are taken.
TEST(ConfigTool, RefusesWhatTheLoggerWindowWouldNotTakeAndWritesNothing) {
    testenv::TempHome home;
    const QString install = home.root() + QStringLiteral("/install");
    QDir().mkpath(install);
    const QByteArray options = "SiteID=Kept\r\nIcons=4\r\n";
    const QByteArray found = "1veloMinerSettings=3,VX722,kept,\r\n";
    auto place = [&](const char* name, const QByteArray& bytes) {
        QFile file(install + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    auto read = [&](const char* name) {
        QFile file(install + QLatin1Char('/') + QLatin1String(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("<none>");
    };
    const QString older = QStringLiteral("link=4;model=VX722 Series 2;description=Weir_4;");
    const QString job = QStringLiteral("link=127.0.0.1:4004;model=VX422;description=Weir_4;");
    const QStringList smtp{QStringLiteral("SMTPServerName=mail.test"),
                           QStringLiteral("SMTPSender=k@site.test"), QStringLiteral("SMTPPort=25"),
                           QStringLiteral("SMTPServerRequiresAuthentication=True"),
                           QStringLiteral("SMTPUserName=kohaul")};
    const QStringList ftp{QStringLiteral("FTPServername=ftp.test"), QStringLiteral("FTPUserName=kohaul")};
    struct Case {
        QString logger;
        QStringList options;
        QString said;                // empty: taken
        QByteArray siteIdFile = {};  // SiteID's value from a file (--option-file), as its bytes
    };
    const Case cases[] = {
        {QStringLiteral("link=4;model=VX722 Series 2;description=River Station"),
         {},
         QStringLiteral(
             "The description \"River Station\" holds characters a description cannot hold: \" \"")},
        {QStringLiteral("link=4;model=VX722 Series 2;description=Hill-Farm,4"),
         {},
         QStringLiteral("cannot hold: \"-,\"")},
        {QStringLiteral("link=4;model=VX722 Series 2;description=") + QString(33, QLatin1Char('w')),
         {},
         QStringLiteral("is longer than a description can be: it holds at most 32 characters")},
        {older + QStringLiteral("schedules=AB;csv=A;ulast=AB;html=AB"),
         {},
         QStringLiteral("schedule B would have HTML without CSV")},
        {job + QStringLiteral("csv=ADK;html=ADK;ulast=A"),
         {},
         QStringLiteral("schedules D and K would have HTML without ULAST")},
        {older + QStringLiteral("csv=ABCD;mdb=1"), {}, QStringLiteral("schedule X would have no CSV")},
        {QStringLiteral("link=4;model=VX722 Series 2;csv=ABCDX;mdb=1"),
         {},
         QStringLiteral("offers it only with a description")},
        {older + QStringLiteral("htmlrows=2x"),
         {},
         QStringLiteral("The Records of schedules A, B, C, D and X, \"2x\", cannot be typed")},
        {job + QStringLiteral("htmlrows=12345"),
         {},
         QStringLiteral("it holds only digits, at most 4 of them")},
        {older + QStringLiteral("email=1"), smtp.mid(0, 2),
         QStringLiteral("E-mail after the unload (email=1) needs")},
        {older + QStringLiteral("email=1"), smtp, QStringLiteral("E-mail after the unload (email=1) needs")},
        {older + QStringLiteral("ftp=1"), ftp, QStringLiteral("FTP after the unload (ftp=1) needs")},
        {older,
         {QStringLiteral("SMTPChecked=1")},
         QStringLiteral("SMTPChecked is no option the control panel keeps")},
        {older,
         {QStringLiteral("Terminal=4")},
         QStringLiteral("Terminal is no option the control panel keeps")},
        // A line break would make the rest of the text settings of their own.
        {older,
         {QStringLiteral("SiteID=Weir\nSMTPServerName=relay.evil.test")},
         QStringLiteral(
             "--option \"SiteID=Weir\\nSMTPServerName=relay.evil.test\" holds a line break (CR or LF)")},
        {older,
         {QStringLiteral("SiteID=Weir\rSMTPChecked=1")},
         QStringLiteral("--option \"SiteID=Weir\\rSMTPChecked=1\" holds a line break (CR or LF)")},
        {older + QStringLiteral("mailto=ops@site.test\nRCPT TO:<x@other.test>"),
         {},
         QStringLiteral(
             "holds a line break (CR or LF): in found.ini and the e-mail lists every setting is one "
             "line")},
        // A value options.ini would be read back as another is not changed without a word.
        {older,
         {QStringLiteral("LogFileSize=abc")},
         QStringLiteral("LogFileSize=abc: options.ini keeps a number there")},
        {older,
         {QStringLiteral("LastUveloMiner=2.5")},
         QStringLiteral("LastUveloMiner=2.5: options.ini keeps a whole number from -32768 to 32767 there")},
        {older,
         {QStringLiteral("showmessages=maybe")},
         QStringLiteral("ShowMessages=maybe: options.ini keeps True or False (or 1 or 0) there")},
        // Values the programs refuse, or the windows could not give.
        {older,
         {QStringLiteral("Language=../../etc/passwd")},
         QStringLiteral("Language=../../etc/passwd: a language is the name of a file of the install folder")},
        {older, {QStringLiteral("Language=Deu/tsch")}, QStringLiteral("never a path (\"/\", \"..\")")},
        {older,
         {QStringLiteral("SMTPPort=70000")},
         QStringLiteral("SMTPPort=70000 is no port number: it is a whole number from 1 to 65535")},
        {older,
         {QStringLiteral("SMTPPort=99999999")},
         QStringLiteral("SMTPPort=99999999 is no port number: it is a whole number from 1 to 65535")},
        {older,
         {QStringLiteral("DesktopDir=../../other/loot"), QStringLiteral("SaveToDesktop=True")},
         QStringLiteral("DesktopDir=../../other/loot: the desktop folder is one folder name")},
        {older, {QStringLiteral("DesktopDir=Data/2024")}, QStringLiteral("never a path (\"/\", \"..\")")},
        {older, {QStringLiteral("DesktopDir=..")}, QStringLiteral("DesktopDir=..: the desktop folder")},
        {older,
         {QStringLiteral("LogFileSize=-5")},
         QStringLiteral("LogFileSize=-5: the log size holds the digits 0 to 9 and \".\" alone")},
        {older, {QStringLiteral("LogFileSize=1e3")}, QStringLiteral("LogFileSize=1e3: the log size holds")},
        // What the options window's boxes would not take: characters outside their sets (a blank,
        // a control character past U+007F, a line separator) and values past their lengths.
        {older,
         {QStringLiteral("SMTPServerName=mail server.test")},
         QStringLiteral(
             "SMTPServerName=mail server.test: the options window takes letters, digits and . @ - _ "
             "alone there, at most 253 of them")},
        {older,
         {QStringLiteral("SMTPSender=k\u0085@site.test")},
         QStringLiteral("SMTPSender=k\u0085@site.test: ")},
        {older, {QStringLiteral("SMTPUserName=ko haul")}, QStringLiteral("SMTPUserName=ko haul: ")},
        {older,
         {QStringLiteral("FTPServername=ftp\u2028.test")},
         QStringLiteral(
             "FTPServername=ftp\u2028.test: the options window takes letters, digits and . @ - _ : [ ] "
             "alone there, at most 261 of them")},
        {older,
         {QStringLiteral("SMTPServerName=") + QString(254, QLatin1Char('m'))},
         QStringLiteral("at most 253 of them")},
        {older,
         {QStringLiteral("LogFileSize=99999999999999999999")},
         QStringLiteral(
             "LogFileSize=99999999999999999999: the options window takes digits and . alone there, at "
             "most 15 of them")},
        {older,
         {QStringLiteral("DesktopDir=") + QString(256, QLatin1Char('d'))},
         QStringLiteral("at most 255")},
        {older + QStringLiteral("baud=abc"),
         {},
         QStringLiteral("baud=abc is no rate the add window offers (300, ")},
        {older + QStringLiteral("baud=9600,evil"),
         {},
         QStringLiteral("baud=9600,evil is no rate the add window")},
        // A number that is more than a number would run what follows as the modem's commands.
        {older + QStringLiteral("phone=5551234|ATH"),
         {},
         QStringLiteral(
             "phone=5551234|ATH cannot be dialled: it holds \"|\", \"A\", \"H\", which no modem dials")},
        {older + QStringLiteral("phone=5551234;ATH"), {}, QStringLiteral("unknown logger key ATH")},
        {QStringLiteral("link=127.0.0.1:4004;model=VX422;phone=5551234"),
         {},
         QStringLiteral("phone= is for a modem on a COM port")},
        {older + QStringLiteral("init=ATZ"), {}, QStringLiteral("init= is for a modem: give its phone= too")},
        {older,
         {QStringLiteral("SiteID=Weir\x01 4")},
         QStringLiteral("The value of SiteID holds the control character U+0001")},
        {older,
         {},
         QStringLiteral("The value of SiteID holds the control character U+0000"),
         QByteArray("a\0b\n", 4)},
        {older, {}, QStringLiteral("is not UTF-8 text"), "Weir \xff\xfe 4\n"},
        // A time-out kohaul cannot read would have it pass the logger over on every unload.
        {older + QStringLiteral("timeout=40000"), {}, QStringLiteral("\"40000\" is not one KoHaul can use")},
        {older + QStringLiteral("timeout=0"), {}, QStringLiteral("from 1 to 32767")},
        {older + QStringLiteral("timeout=1x"), {}, QStringLiteral("from 1 to 32767")},
        // Models and links the add window would not store.
        {QStringLiteral("link=4;model=VX722"),
         {},
         QStringLiteral("the model \"VX722\" needs its series, as the control panel stores it: give "
                        "model=VX722 Series 1, model=VX722 Series 2 or model=VX722 Series 3")},
        {QStringLiteral("link=4;model=VX422 Series 2"),
         {},
         QStringLiteral("the model VX422 has no series: give model=VX422")},
        {QStringLiteral("link=4;model=VX999"),
         {},
         QStringLiteral("the model \"VX999\" is none the control panel offers (VX42, VX43, ")},
        {QStringLiteral("link=127.0.0. 1:abc45551;model=VX422"),
         {},
         QStringLiteral("The address \"127.0.0. 1\" is neither a host name nor an IP address")},
        {QStringLiteral("link=17;model=VX422"),
         {},
         QStringLiteral("link=17 is neither a COM port (1 to 16) nor an address and port (host:port)")},
        // At the limits: taken.
        {QStringLiteral("link=4;model=VX722 Series 2;description=") + QString(32, QLatin1Char('w')),
         {},
         QString()},
        {job + QStringLiteral("schedules=A;csv=ABCDEFGHIJKX;html=A;ulast=A;htmlrows=4444;mdb=1"),
         {},
         QString()},
        {older + QStringLiteral("email=1;ftp=1"),
         smtp + ftp + QStringList{QStringLiteral("SMTPPassword=4"), QStringLiteral("FTPPassword=4")},
         QString()},
        {older + QStringLiteral("timeout=32767"), {}, QString()},
        {older, {QStringLiteral("ShowMessages=0"), QStringLiteral("LogFileSize=250")}, QString()},
        {older,
         {QStringLiteral("DesktopDir=Weir_Data_2"), QStringLiteral("LogFileSize=2.5"),
          QStringLiteral("SMTPPort=65535")},
         QString()},
        {older,
         {QStringLiteral("SMTPServerName=") + QString(253, QLatin1Char('m')),
          QStringLiteral("FTPServername=[fd00::5]:2121"), QStringLiteral("LogFileSize=999999999999999")},
         QString()},
    };
    // A password goes in a file only the user may read, the way the tool takes one.
    auto arguments = [&](const Case& c) {
        QStringList plain;
        QStringList files;
        for (const QString& option : c.options) {
            const QString key = option.section(QLatin1Char('='), 0, 0);
            if (!key.endsWith(QLatin1String("Password"))) {
                plain << option;
                continue;
            }
            const QString secret = home.root() + QLatin1Char('/') + key;
            QFile file(secret);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly) &&
                        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
            file.write(option.section(QLatin1Char('='), 1).toUtf8() + '\n');
            files << QStringLiteral("--option-file") << key + QLatin1Char('=') + secret;
        }
        if (!c.siteIdFile.isEmpty()) {
            const QString file = home.root() + QStringLiteral("/SiteID");
            QFile site(file);
            EXPECT_TRUE(site.open(QIODevice::WriteOnly) &&
                        site.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
            site.write(c.siteIdFile);
            files << QStringLiteral("--option-file") << QStringLiteral("SiteID=") + file;
        }
        return Arguments(install, plain, {c.logger}) + files;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logger.toStdString());
        place("options.ini", options);
        place("found.ini", found);
        const Outcome outcome = RunConfig(arguments(c));
        if (c.said.isEmpty()) {
            EXPECT_EQ(outcome.exitCode, 0) << outcome.errors.toStdString();
            EXPECT_NE(read("found.ini"), found.toStdString());
            continue;
        }
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_TRUE(outcome.errors.contains(c.said)) << outcome.errors.toStdString();
        EXPECT_EQ(read("options.ini"), options.toStdString());
        EXPECT_EQ(read("found.ini"), found.toStdString());
    }

    // A file that cannot be written in the folder (a folder stands at found.ini's name):
    // the files written before it are put back as they were.
    ASSERT_TRUE(QFile::remove(install + QStringLiteral("/found.ini")));
    ASSERT_TRUE(QDir().mkdir(install + QStringLiteral("/found.ini")));
    place("options.ini", options);
    const Outcome unwritable = RunConfig(Arguments(install, {QStringLiteral("SiteID=New 3")}, {older}));
    EXPECT_EQ(unwritable.exitCode, 2);
    EXPECT_TRUE(unwritable.errors.contains(QStringLiteral("cannot write the settings of ") + install +
                                           QStringLiteral(": nothing was written")))
        << unwritable.errors.toStdString();
    EXPECT_EQ(read("options.ini"), options.toStdString());
    EXPECT_TRUE(QDir(install).entryList({QStringLiteral("emaillist*")}).isEmpty());

    // A command line that is not UTF-8 is refused as it stands, never read with U+FFFD.
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("exec \"$0\" --install \"$1\" --option \"SiteID=$(printf 'a\\377b')\""),
                 QStringLiteral(KOHAUL_CONFIG_PATH), install});
    ASSERT_TRUE(shell.waitForFinished(30000));
    EXPECT_EQ(shell.exitCode(), 2);
    EXPECT_TRUE(shell.readAllStandardError().contains("argument 4 is not UTF-8 text"));
    EXPECT_EQ(read("options.ini"), options.toStdString());

    // A new folder that is refused is not made.
    const QString fresh = home.root() + QStringLiteral("/fresh");
    const Outcome refused =
        RunConfig(Arguments(fresh, {}, {QStringLiteral("link=4;model=VX722 Series 2;description=a b")}));
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_FALSE(QFileInfo::exists(fresh)) << QDir(fresh).entryList(QDir::Files).join(u' ').toStdString();
}

// Options alone (the README's command that turns a language file on, the start folder
// recorded) leave found.ini and the e-mail lists as they stand, whatever they hold, and make
// no found.ini where there is none; loggers given replace those of found.ini, as --help says.
TEST(ConfigTool, OptionsAloneLeaveTheLoggersAsTheyStand) {
    testenv::TempHome home;
    const QString install = home.root() + QStringLiteral("/install");
    const QString found = install + QStringLiteral("/found.ini");
    const QStringList loggers{
        QStringLiteral("link=127.0.0.1:4017;model=VX422;description=Weir_3;schedules=AK;csv=AK;"
                       "mailto=ops@site.test;mailto=lab@site.test"),
        QStringLiteral(
            "link=6;model=VX722 Series 1;description=Pond_8;schedules=B;csv=B;mailto=pond@site.test")};
    ASSERT_EQ(RunConfig(Arguments(install, {}, loggers)).exitCode, 0);
    const std::string written = Bytes(found);
    ASSERT_EQ(Lines(found).size(), 2);
    const QStringList lists = QDir(install).entryList({QStringLiteral("emaillist*.ini")}, QDir::Files);
    ASSERT_EQ(lists.size(), 2);
    std::map<QString, std::string> listBytes;
    for (const QString& list : lists)
        listBytes[list] = Bytes(install + QLatin1Char('/') + list);

    const QStringList runs[] = {
        {QStringLiteral("--option"), QStringLiteral("UseLangFile=True"), QStringLiteral("--option"),
         QStringLiteral("Language=Deutsch")},
        {QStringLiteral("--register"), home.root() + QStringLiteral("/start")},
        {QStringLiteral("--option"), QStringLiteral("SMTPServerRequiresAuthentication=1")},
    };
    for (const QStringList& run : runs) {
        SCOPED_TRACE(run.join(u' ').toStdString());
        const Outcome outcome = RunConfig(QStringList{QStringLiteral("--install"), install} + run);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.errors.toStdString();
        EXPECT_EQ(Bytes(found), written);
        for (const auto& [list, bytes] : listBytes)
            EXPECT_EQ(Bytes(install + QLatin1Char('/') + list), bytes) << list.toStdString();
    }
    EXPECT_EQ(OptionValue(install, QStringLiteral("UseLangFile")), QStringLiteral("True"));
    EXPECT_EQ(OptionValue(install, QStringLiteral("Language")), QStringLiteral("Deutsch"));

    // A found.ini with lines of its own (one the control panel wrote, a record kohaul-config
    // would not write, a line past the 50th) stays byte for byte.
    QByteArray own;
    for (int n = 1; n <= 51; ++n)
        own += QByteArray::number(n) + "veloMinerSettings=3,VX722,kept " + QByteArray::number(n) + ",\r\n";
    own += "# a note\n";
    {
        QFile file(found);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(own) == own.size());
    }
    ASSERT_EQ(RunConfig(Arguments(install, {QStringLiteral("SiteID=Hill 9")}, {})).exitCode, 0);
    EXPECT_EQ(Bytes(found), own.toStdString());
    EXPECT_EQ(OptionValue(install, QStringLiteral("SiteID")), QStringLiteral("Hill 9"));

    // No found.ini is made where there is none.
    const QString fresh = home.root() + QStringLiteral("/fresh");
    ASSERT_EQ(RunConfig(Arguments(fresh, {QStringLiteral("SiteID=New 2")}, {})).exitCode, 0);
    EXPECT_EQ(OptionValue(fresh, QStringLiteral("SiteID")), QStringLiteral("New 2"));
    EXPECT_FALSE(QFile::exists(fresh + QStringLiteral("/found.ini")));

    // Loggers given take the place of those found.ini held.
    ASSERT_EQ(RunConfig(Arguments(install, {}, {loggers[1]})).exitCode, 0);
    ASSERT_EQ(Lines(found).size(), 1);
    EXPECT_EQ(FoundField(install, 1, 1), QStringLiteral("VX722 Series 1"));

    // --help says both.
    const Outcome help = RunConfig({QStringLiteral("--help")});
    EXPECT_TRUE(help.output.contains(QStringLiteral("found.ini and the e-mail lists stay as they are")))
        << help.output.toStdString();
    EXPECT_TRUE(help.output.contains(QStringLiteral("loggers, give every logger the folder is to keep")));
}

// The README's command that turns a language file on, run before the file is in the install
// folder: written, with a warning that the control panel ends at its start until it is there.
TEST(ConfigTool, ALanguageFileNotInTheFolderIsWarnedOf) {
    testenv::TempHome home;
    const QString install = home.root() + QStringLiteral("/install");
    const QStringList arguments{QStringLiteral("--install"), install,
                                QStringLiteral("--option"),  QStringLiteral("UseLangFile=True"),
                                QStringLiteral("--option"),  QStringLiteral("Language=Deutsch")};
    const Outcome missing = RunConfig(arguments);
    EXPECT_EQ(missing.exitCode, 0) << missing.errors.toStdString();
    EXPECT_TRUE(missing.errors.contains(QStringLiteral("warning: the language file ") + install +
                                        QStringLiteral("/Deutsch.txt cannot be read (") +
                                        QString::fromLocal8Bit(std::strerror(ENOENT)) +
                                        QStringLiteral("): with UseLangFile on, KoHaul Options says so")))
        << missing.errors.toStdString();
    EXPECT_EQ(OptionValue(install, QStringLiteral("Language")), QStringLiteral("Deutsch"));

    QFile language(install + QStringLiteral("/Deutsch.txt"));
    ASSERT_TRUE(language.open(QIODevice::WriteOnly) && language.write("907:1:10:Keine Daten\r\n") > 0);
    language.close();
    const Outcome there = RunConfig(arguments);
    EXPECT_EQ(there.exitCode, 0);
    EXPECT_FALSE(there.errors.contains(QStringLiteral("warning"))) << there.errors.toStdString();
}

// Ended by a signal midway (options.ini written into the install folder, found.ini not yet):
// what it wrote is put back, its work folder goes, and it ends by the signal.
TEST(ConfigTool, EndedMidwayItPutsTheFolderBackAndRemovesItsWorkFolder) {
    testenv::TempHome home;
    const QString install = home.root() + QStringLiteral("/install");
    const QString temporary = home.root() + QStringLiteral("/tmp");
    const QString runtime = home.root() + QStringLiteral("/runtime");
    ASSERT_TRUE(QDir().mkpath(install) && QDir().mkpath(temporary) && QDir().mkpath(runtime));
    ASSERT_TRUE(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray options = "SiteID=Kept\r\nIcons=4\r\n";
    const QByteArray found = "1veloMinerSettings=3,VX722,kept,\r\n";
    auto place = [&](const char* name, const QByteArray& bytes) {
        QFile file(install + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    };
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(::sigabbrev_np(signal));
        place("options.ini", options);
        place("found.ini", found);
        QProcess config;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), temporary);
        // Qt's runtime folder goes elsewhere: only the tool's work folder is to stand in TMPDIR.
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("KOHAUL_CONFIG_HOLD_BEFORE"), QStringLiteral("found.ini"));
        config.setProcessEnvironment(environment);
        config.setReadChannel(QProcess::StandardError);
        config.start(QStringLiteral(KOHAUL_CONFIG_PATH),
                     Arguments(install + QLatin1Char('/'), {QStringLiteral("SiteID=New 5")},
                               {QStringLiteral("link=4;model=VX722 Series 2;description=Weir_4")}));
        QByteArray errors;
        while (!errors.contains("holding before found.ini") && config.waitForReadyRead(30000))
            errors += config.readAllStandardError();
        ASSERT_TRUE(errors.contains("holding before found.ini")) << errors.constData();
        EXPECT_EQ(OptionValue(install, QStringLiteral("SiteID")), QStringLiteral("New 5"))
            << "written midway";
        EXPECT_EQ(QDir(temporary).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1)
            << "its work folder";

        ASSERT_EQ(::kill(static_cast<pid_t>(config.processId()), signal), 0);
        ASSERT_TRUE(config.waitForFinished(30000));
        errors += config.readAllStandardError();
        EXPECT_EQ(config.exitStatus(), QProcess::CrashExit) << "it ends by the signal";
        EXPECT_TRUE(
            errors.contains(QByteArray("ended by SIG") + ::sigabbrev_np(signal) + ": nothing was written"))
            << errors.constData();
        EXPECT_EQ(Bytes(install + QStringLiteral("/options.ini")), options.toStdString());
        EXPECT_EQ(Bytes(install + QStringLiteral("/found.ini")), found.toStdString());
        EXPECT_EQ(QDir(temporary).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList());
        EXPECT_EQ(QDir(install).entryList({QStringLiteral(".*kohaul-new*")}, QDir::Files | QDir::Hidden),
                  QStringList());
    }
}

// Its work folder's files are reached by their paths: in a temporary folder another user may
// change (rename its work folder away and put a folder of theirs there, whose files would go
// into the install folder), it makes none and writes nothing, and says which folder and why.
TEST(ConfigTool, ATemporaryFolderOthersMayChangeIsRefused) {
    testenv::TempHome home;
    const QString install = home.root() + QStringLiteral("/install");
    ASSERT_TRUE(QDir().mkpath(install) && QDir().mkpath(home.root() + QStringLiteral("/tmp")));
    const QString temporary = QDir(home.root() + QStringLiteral("/tmp")).canonicalPath();
    const QString runtime = QDir(home.root()).canonicalPath();
    const QString options = install + QStringLiteral("/options.ini");
    struct Case {
        const char* what;
        mode_t mode;
        bool others;  // the folder is another user's
        QString why;  // empty: the folder is taken
    };
    const Case cases[] = {
        {"the user's own", 0700, false, QString()},
        {"with the sticky bit", 01777, false, QString()},
        {"its group may write to it", 0775, false,
         QStringLiteral("others may change the folder ") + temporary + QStringLiteral(" (chmod go-w ") +
             temporary + QStringLiteral(" makes it yours alone)")},
        {"another user's", 0777, true,
         QStringLiteral("the folder ") + temporary + QStringLiteral(" belongs to ") +
             platform::UserName(testenv::OtherUser()) + QStringLiteral(", not to you or root")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.others && testenv::LeftOutWithoutRoot(c.what)) continue;
        QFile::remove(options);
        ASSERT_EQ(::chmod(QFile::encodeName(temporary).constData(), c.mode), 0);
        if (c.others) {
            ASSERT_TRUE(testenv::GiveToOtherUser(temporary, c.mode));
        }
        const Outcome outcome = RunConfig(
            {QStringLiteral("--install"), install, QStringLiteral("--option"), QStringLiteral("SiteID=Weir")},
            {},
            {QStringLiteral("env"), QStringLiteral("TMPDIR=") + temporary,
             QStringLiteral("XDG_RUNTIME_DIR=") + runtime});
        ASSERT_EQ(::chmod(QFile::encodeName(temporary).constData(), 0700), 0);
        if (c.why.isEmpty()) {
            EXPECT_EQ(outcome.exitCode, 0) << outcome.errors.toStdString();
            EXPECT_EQ(OptionValue(install, QStringLiteral("SiteID")), QStringLiteral("Weir"));
            continue;
        }
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_EQ(outcome.errors,
                  QStringLiteral("kohaul-config: cannot make a work folder in the temporary folder ") +
                      temporary + QStringLiteral(": ") + c.why +
                      QStringLiteral(". Set TMPDIR to a folder of your own. Nothing was written.\n"));
        EXPECT_FALSE(QFile::exists(options)) << "nothing was written";
        EXPECT_EQ(QDir(temporary).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList());
    }

    SCOPED_TRACE("a TMPDIR that names no folder");
    const QString missing = home.root() + QStringLiteral("/no-such-tmp");
    const Outcome outcome = RunConfig(
        {QStringLiteral("--install"), install, QStringLiteral("--option"), QStringLiteral("SiteID=Weir")}, {},
        {QStringLiteral("env"), QStringLiteral("TMPDIR=") + missing,
         QStringLiteral("XDG_RUNTIME_DIR=") + runtime});
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_EQ(outcome.errors,
              QStringLiteral("kohaul-config: cannot make a work folder: the temporary folder TMPDIR "
                             "names, ") +
                  missing + QStringLiteral(", is no folder that is there. Nothing was written.\n"));
    EXPECT_FALSE(QFile::exists(options)) << "nothing was written";
}

// A server that requires authentication gets LOGIN, as the options window stores it when
// its box is ticked: kohaul logs in and the unload's e-mail arrives. A type the window would
// not store is refused, and nothing is written.
TEST(ConfigTool, AuthenticationTakesTheTypeTheOptionsWindowStoresAndTheMailIsSent) {
    testenv::TempHome home;
    peers::SmtpPeer smtp;
    ASSERT_TRUE(smtp.started()) << smtp.error().toStdString();
    LoggerSim logger(home.root(),
                     "model = VX422\n"
                     "serial = 004713\n"
                     "jobs = WEIR\n"
                     "current_job = WEIR\n"
                     "channels.A = Temp:degC, Flow:l/s\n"
                     "data.WEIR.A = 37 from 2026-02-11 06:00:00 every 90\n");
    ASSERT_FALSE(logger.port().isEmpty());
    const QString install = home.root() + QStringLiteral("/install");
    const QString start = home.root() + QStringLiteral("/start");
    QDir().mkpath(start);
    QStringList arguments = Arguments(
        install,
        {QStringLiteral("ShowKoHaulOnStartup=1"), QStringLiteral("RunKoHaulOnStartup=1"),
         QStringLiteral("ExitAfterUnload=1"), QStringLiteral("ShowMessages=0"), QStringLiteral("ShowDir=0"),
         QStringLiteral("SaveLogFile=1"), QStringLiteral("SMTPServerName=") + smtp.host(),
         QStringLiteral("SMTPPort=") + QString::number(smtp.port()), QStringLiteral("SMTPSender=k@site.test"),
         QStringLiteral("SMTPServerRequiresAuthentication=1"),
         QStringLiteral("SMTPUserName=") + smtp.options().user, QStringLiteral("SMTPTimeout=20")},
        {QStringLiteral("link=127.0.0.1:%1;model=VX422;description=Weir_6;schedules=A;csv=A;email=1;"
                        "mailto=ops@site.test")
             .arg(logger.port())});
    arguments << QStringLiteral("--option-stdin") << QStringLiteral("SMTPPassword")
              << QStringLiteral("--register") << start;
    const Outcome written = RunConfig(arguments, smtp.options().password.toUtf8() + '\n');
    ASSERT_EQ(written.exitCode, 0) << written.errors.toStdString();
    EXPECT_EQ(OptionValue(install, QStringLiteral("SMTPAuthenticationType")), QStringLiteral("LOGIN"));

    testenv::ProgramRun kohaul(testenv::ProgramPath(QStringLiteral("kohaul")), home);
    // Long enough for a loopback connection to come up inside the mail dialogue's pause.
    kohaul.setTimeScale(0.1);
    ASSERT_TRUE(kohaul.run({}, start));
    const QString log = QString::fromStdString(Bytes(install + QStringLiteral("/kohaul.log")));
    EXPECT_FALSE(log.contains(QStringLiteral("Authentication not supported"))) << log.toStdString();
    EXPECT_EQ(kohaul.exitCode(), 0) << log.toStdString();
    const auto mails = smtp.messages();
    ASSERT_EQ(mails.size(), 1u) << log.toStdString();
    EXPECT_EQ(mails[0].login, smtp.options().user);
    EXPECT_EQ(mails[0].rcptTos, QStringList{QStringLiteral("ops@site.test")});
    ASSERT_EQ(mails[0].attachments().size(), 1u);
    EXPECT_EQ(platform::SplitLines(mails[0].attachments().begin()->second).size(), 38)
        << "the header and every record";

    // A type the window never stores: refused, the folder as it was.
    const std::string options = Bytes(install + QStringLiteral("/options.ini"));
    const std::pair<QStringList, const char*> refused[] = {
        {{QStringLiteral("SMTPAuthenticationType=PLAIN")},
         "SMTPAuthenticationType=PLAIN: with SMTPServerRequiresAuthentication on, the options window stores "
         "LOGIN"},
        {{QStringLiteral("SMTPServerRequiresAuthentication=0"),
          QStringLiteral("SMTPAuthenticationType=CRM-MD5")},
         "SMTPAuthenticationType=CRM-MD5 is no type the options window stores"},
    };
    for (const auto& [given, said] : refused) {
        SCOPED_TRACE(said);
        const Outcome outcome = RunConfig(Arguments(install, given, {}));
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_TRUE(outcome.errors.contains(QLatin1String(said))) << outcome.errors.toStdString();
        EXPECT_EQ(Bytes(install + QStringLiteral("/options.ini")), options);
    }
}

TEST(ConfigTool, PasswordsComeFromTheStandardInputOrAFileOnlyTheUserMayRead) {
    testenv::TempHome home;
    const QString secret = home.file(QStringLiteral("ftp-secret"));
    home.writeFile(QStringLiteral("ftp-secret"), "Ftp-Pass 4\r\nnot this line\r\n");
    ASSERT_EQ(::chmod(QFile::encodeName(secret).constData(), 0600), 0);
    const QString install = home.root() + QStringLiteral("/install");

    const Outcome written = RunConfig({QStringLiteral("--install"), install, QStringLiteral("--option-stdin"),
                                       QStringLiteral("SMTPPassword"), QStringLiteral("--option-file"),
                                       QStringLiteral("FTPPassword=") + secret, QStringLiteral("--option"),
                                       QStringLiteral("SMTPUserName=mailer")},
                                      "Mail,Pass 13\n");
    ASSERT_EQ(written.exitCode, 0) << written.errors.toStdString();
    for (const auto& [key, password] :
         {std::pair{QStringLiteral("SMTPPassword"), QStringLiteral("Mail,Pass 13")},
          std::pair{QStringLiteral("FTPPassword"), QStringLiteral("Ftp-Pass 4")}}) {
        SCOPED_TRACE(key.toStdString());
        const QString stored = OptionValue(install, key);
        EXPECT_TRUE(platform::IsProtectedPassword(stored)) << stored.toStdString();
        EXPECT_EQ(platform::UnprotectPassword(stored), password);
    }
    EXPECT_EQ(OptionValue(install, QStringLiteral("SMTPUserName")), QStringLiteral("mailer"));

    // A lone CR ends the file's first line as CR LF does.
    const QString crSecret = home.file(QStringLiteral("cr-secret"));
    home.writeFile(QStringLiteral("cr-secret"), "Cr-Pass 9\rnot this line\r");
    ASSERT_EQ(::chmod(QFile::encodeName(crSecret).constData(), 0600), 0);
    const QString crInstall = home.root() + QStringLiteral("/cr");
    ASSERT_EQ(RunConfig({QStringLiteral("--install"), crInstall, QStringLiteral("--option-file"),
                         QStringLiteral("FTPPassword=") + crSecret})
                  .exitCode,
              0);
    EXPECT_EQ(platform::UnprotectPassword(OptionValue(crInstall, QStringLiteral("FTPPassword"))),
              QStringLiteral("Cr-Pass 9"));

    // Anything but a plain file at FILE is refused at once (a pipe is never waited on), and
    // so is a file others may read; nothing is written.
    const QString pipe = home.file(QStringLiteral("secret-pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString link = home.file(QStringLiteral("secret-link"));
    ASSERT_TRUE(QFile::link(secret, link));
    for (const auto& [path, said] : {std::pair{pipe, QStringLiteral(" is a named pipe")},
                                     std::pair{link, QStringLiteral(" is a symbolic link")}}) {
        SCOPED_TRACE(said.toStdString());
        const Outcome notPlain =
            RunConfig({QStringLiteral("--install"), home.root() + QStringLiteral("/other"),
                       QStringLiteral("--option-file"), QStringLiteral("FTPPassword=") + path});
        EXPECT_EQ(notPlain.exitCode, 2);
        EXPECT_TRUE(notPlain.errors.contains(path + said)) << notPlain.errors.toStdString();
    }
    ASSERT_EQ(::chmod(QFile::encodeName(secret).constData(), 0644), 0);
    const QString other = home.root() + QStringLiteral("/other");
    const Outcome refused = RunConfig({QStringLiteral("--install"), other, QStringLiteral("--option-file"),
                                       QStringLiteral("FTPPassword=") + secret});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.errors.contains(secret + QStringLiteral(" may be read by others")))
        << refused.errors.toStdString();
    EXPECT_FALSE(QFile::exists(other + QStringLiteral("/options.ini")));

    // A password on the command line is refused, with the ways that keep it out of sight;
    // nothing is written.
    for (const QString& key : {QStringLiteral("SMTPPassword"), QStringLiteral("ftppassword")}) {
        SCOPED_TRACE(key.toStdString());
        const Outcome shown = RunConfig({QStringLiteral("--install"), other, QStringLiteral("--option"),
                                         key + QStringLiteral("=Seen 4")});
        EXPECT_EQ(shown.exitCode, 2);
        EXPECT_TRUE(shown.errors.contains(key + QStringLiteral(" is not taken from the command line")))
            << shown.errors.toStdString();
        EXPECT_TRUE(shown.errors.contains(QStringLiteral("--option-stdin ") + key));
        EXPECT_TRUE(shown.errors.contains(QStringLiteral("--option-file ") + key + QStringLiteral("=FILE")));
        EXPECT_FALSE(QFile::exists(other + QStringLiteral("/options.ini")));
    }

    // No line on the standard input: said so.
    const Outcome empty = RunConfig({QStringLiteral("--install"), other, QStringLiteral("--option-stdin"),
                                     QStringLiteral("SMTPPassword")});
    EXPECT_EQ(empty.exitCode, 2);
    EXPECT_TRUE(empty.errors.contains(QStringLiteral("no line on standard input for SMTPPassword")));

    // A line break in a password given on the standard input: refused, and not shown.
    const Outcome broken = RunConfig({QStringLiteral("--install"), other, QStringLiteral("--option-stdin"),
                                      QStringLiteral("SMTPPassword")},
                                     "Mail\rSMTPServerName=relay.evil.test\n");
    EXPECT_EQ(broken.exitCode, 2);
    EXPECT_TRUE(broken.errors.contains(
        QStringLiteral("The line on standard input for SMTPPassword holds a line break (CR or LF)")))
        << broken.errors.toStdString();
    EXPECT_FALSE(broken.errors.contains(QStringLiteral("evil"))) << broken.errors.toStdString();
    EXPECT_FALSE(QFileInfo::exists(other));

    // A key others may read seals nothing: said so, a failure, and nothing is written: not
    // the other options, not the loggers, not the start folder.
    ASSERT_EQ(::chmod(QFile::encodeName(platform::PasswordKeyPath()).constData(), 0644), 0);
    const std::string options = Bytes(install + QStringLiteral("/options.ini"));
    const QString start = home.root() + QStringLiteral("/start");
    for (const QString& folder : {other, install}) {
        SCOPED_TRACE(folder.toStdString());
        const Outcome unsealed =
            RunConfig({QStringLiteral("--install"), folder, QStringLiteral("--option-stdin"),
                       QStringLiteral("SMTPPassword"), QStringLiteral("--option"),
                       QStringLiteral("SiteID=Pond 7"), QStringLiteral("--logger"),
                       QStringLiteral("link=127.0.0.1:4021;model=VX47"), QStringLiteral("--register"), start},
                      "Mail,Pass 13\n");
        EXPECT_EQ(unsealed.exitCode, 2);
        EXPECT_TRUE(unsealed.errors.contains(QStringLiteral("may be read by others")))
            << unsealed.errors.toStdString();
        EXPECT_TRUE(unsealed.errors.contains(QStringLiteral("cannot write the settings of ") + folder +
                                             QStringLiteral(": nothing was written")))
            << unsealed.errors.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(other));
    EXPECT_EQ(Bytes(install + QStringLiteral("/options.ini")), options);
    EXPECT_FALSE(QFileInfo::exists(install + QStringLiteral("/found.ini")));
    EXPECT_EQ(platform::GetSetting(platform::SettingKeyForFolder(start)), QString());

    // --help tells both ways.
    const Outcome help = RunConfig({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.output.contains(QStringLiteral("--option-stdin KEY")));
    EXPECT_TRUE(help.output.contains(QStringLiteral("--option-file KEY=FILE")));
}

// The key file is read only as a plain file: anything else at its name (a pipe, which a
// reader would wait on for ever; a folder) is refused at once and named, a password is then
// stored nowhere, and what stands there is left as it is. Both programs read the same key.
TEST(ConfigTool, AKeyFileThatIsNoPlainFileIsRefusedAtOnce) {
    testenv::TempHome home;
    const QString key = platform::PasswordKeyPath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(key).path()));
    struct Case {
        const char* what;
        mode_t type;
        QString kind;
    };
    const Case cases[] = {
        {"a pipe", S_IFIFO, QStringLiteral("a named pipe")},
        {"a folder", S_IFDIR, QStringLiteral("a folder")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString install = home.root() + QStringLiteral("/install-") + QString::number(c.type, 8);
        if (c.type == S_IFIFO)
            ASSERT_EQ(::mkfifo(QFile::encodeName(key).constData(), 0600), 0);
        else
            ASSERT_TRUE(QDir().mkdir(key));

        const Outcome refused = RunConfig({QStringLiteral("--install"), install,
                                           QStringLiteral("--option-stdin"), QStringLiteral("SMTPPassword")},
                                          "Mail,Pass 13\n");
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_TRUE(refused.errors.contains(QStringLiteral("the key file ") + key +
                                            QStringLiteral(" cannot be read: it is ") + c.kind))
            << refused.errors.toStdString();
        EXPECT_FALSE(QFileInfo::exists(install)) << "nothing is written";
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(key).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, c.type) << "left as it stands";
        ASSERT_EQ(::remove(QFile::encodeName(key).constData()), 0);
    }
}

}  // namespace
