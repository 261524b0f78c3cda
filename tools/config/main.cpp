// kohaul-config: writes an install folder's options.ini and found.ini for the given
// loggers with the control panel's own writers, as its options window would save them,
// and records the install folder for a start folder. It writes only what the control
// panel itself could have written: its defaults, its keys, and logger settings its
// logger window can show; the rest is refused, with the control panel's words where it
// has them. Everything is made and checked in a work folder of its own first; the install
// folder is written only once all of it could be made, so a refusal writes nothing there.
// The demo, try and the benchmark set up their install folders with it; kUsage says how
// it is called.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "library/OptionValues.h"
#include "library/Series.h"
#include "library/modAppPath.h"
#include "library/modEmailList.h"
#include "library/modInstall.h"
#include "library/modLinkAddress.h"
#include "library/modModem.h"
#include "library/modOptions.h"
#include "library/modSettingsFile.h"
#include "library/modVeloMinerSettings.h"
#include "options/maintenance/modAddVeloMiner.h"
#include "platform/Dialogs.h"
#include "platform/OutputFile.h"
#include "platform/PasswordProtection.h"
#include "platform/PrivateFolder.h"
#include "platform/ProgramLauncher.h"
#include "platform/QtFiles.h"
#include "platform/Screen.h"
#include "platform/SmallFile.h"
#include "platform/StandardStreams.h"
#include "platform/TextFile.h"
#include "platform/UserSetting.h"

namespace {

namespace vms = modVeloMinerSettings;

const char kUsage[] =
    "Usage: kohaul-config --install DIR [--register START_FOLDER] [--option KEY=VALUE]...\n"
    "                     [--option-stdin KEY]... [--option-file KEY=FILE]... [--logger SPEC]...\n"
    "\n"
    "Writes options.ini of the install folder DIR, and found.ini for the loggers given, as\n"
    "the control panel saves them, and records DIR as the install folder of START_FOLDER as\n"
    "the control panel's first start there would (install.ini in DIR is stamped), so that\n"
    "kohaulop started from START_FOLDER opens DIR.\n"
    "\n"
    "  --option KEY=VALUE    an option of options.ini (SMTPServerName=, SMTPPort=,\n"
    "                        FTPServername= ...); options not given keep their values, or\n"
    "                        the control panel's defaults in a new folder; never a\n"
    "                        password (refused: see the next two). With\n"
    "                        SMTPServerRequiresAuthentication on, SMTPAuthenticationType is\n"
    "                        LOGIN, as the options window sets it\n"
    "  --option-stdin KEY    the option's value is the next line of standard input: for\n"
    "                        SMTPPassword and FTPPassword, which a command line would show\n"
    "                        to every user of the computer and keep in the shell's history\n"
    "  --option-file KEY=FILE  the option's value is the first line of FILE, a plain file of\n"
    "                        your own that no one else may read (chmod 600); anything else\n"
    "                        at FILE (a pipe, a link, a device) is refused at once\n"
    "  --logger SPEC         a logger (SPEC below). found.ini then holds the loggers given,\n"
    "                        in the order given, in place of those it held: to replace the\n"
    "                        loggers, give every logger the folder is to keep (the e-mail\n"
    "                        lists of those it held stay, unused). Without --logger,\n"
    "                        found.ini and the e-mail lists stay as they are.\n"
    "\n"
    "A logger's SPEC is KEY=VALUE separated by \";\":\n"
    "      link=127.0.0.1:7700 (TCP: a host name or IPv4 address and a port) | link=3 (COM\n"
    "      port 1 to 16)   model=VX422 | model=VX722 Series 2 (an older model with its series)\n"
    "      description=River_Weir (letters, digits and \"_\", at most 32)\n"
    "      schedules=AB (selected)  csv=A (CSV; the others replay files)  html=A  htmlrows=20\n"
    "      ulast=AB (only what is new)  timeout=20 (seconds, 1 to 32767; 10 when not given)\n"
    "      baud=9600 (the default)  mdb=1 (the logger's database)\n"
    "      phone=5551234 (a modem on the COM port: the number it dials, of digits, *, #, +,\n"
    "      \",\", W, P, T and blanks)  modembaud=19200 (the modem's port; 9600 when not given)\n"
    "      init=ATQ0V1 (the modem's initialisation string)\n"
    "      email=1 (e-mail after the unload)  ftp=1 (FTP after the unload)\n"
    "      mailto=ADDRESS (a recipient of every schedule; may be given more than once)\n"
    "\n"
    "The choices must be ones the control panel's logger window can show: a schedule with\n"
    "HTML has CSV and ULAST too; with mdb=1 every schedule of the model (ABCDEFGHIJKX or\n"
    "ABCDX) has CSV, and the logger a description; email=1 and ftp=1 need their server's\n"
    "options. Anything else is refused, saying why, and nothing is written: an option\n"
    "name options.ini does not keep, a value options.ini would read back as another, a\n"
    "Language= that is no file name, a SMTPPort= that is no port (1 to 65535), a\n"
    "DesktopDir= that is no plain folder name (letters, digits and \"_\"), a LogFileSize=\n"
    "of other characters than digits and \".\", a server name, sender or account name of\n"
    "other characters than letters, digits and . @ - _ (FTPServername also : [ ]), each\n"
    "as the options window takes them and no longer than its box takes, a baud=\n"
    "the window does not offer, text that is not UTF-8, or a value or SPEC holding a\n"
    "line break (CR or LF) or another control character (a NUL byte).\n"
    "A language file (Language=, with UseLangFile on) that the install folder does not\n"
    "hold is written with a warning: the control panel ends at its start until it is there.\n"
    "Each logger is stored as one added by hand in the control panel, which a port\n"
    "search keeps, and gets a new key (\"::\" and a number) as the control panel gives one.\n"
    "\n"
    "All of it is made and checked before the install folder is written; where a file\n"
    "of the folder then cannot be written, or the tool is ended (SIGTERM, SIGINT,\n"
    "SIGHUP), those written before it are put back and its work folder goes.\n"
    "\n"
    "Passwords are stored sealed with your key, as the control panel stores them; where\n"
    "the key cannot be used, nothing is written.\n";

// The options that hold a password.
bool IsPasswordKey(const QString& key) {
    return key.compare(QLatin1String("SMTPPassword"), Qt::CaseInsensitive) == 0 ||
           key.compare(QLatin1String("FTPPassword"), Qt::CaseInsensitive) == 0;
}

// The next line of standard input, without its line end; nullopt at its end.
std::optional<QByteArray> StdinLine() {
    std::string line;
    if (!std::getline(std::cin, line)) return std::nullopt;
    QByteArray bytes = QByteArray::fromStdString(line);
    while (bytes.endsWith('\n') || bytes.endsWith('\r'))
        bytes.chop(1);
    return bytes;
}

// The bytes as UTF-8 text; nullopt when they are not UTF-8 (read as such they would change
// without a word).
std::optional<QString> Utf8Text(QByteArrayView bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError()) return std::nullopt;
    return text;
}

// The largest file a secret is read from: its first line is the secret.
constexpr qint64 kSecretFileLimit = 64 * 1024;

// The first line of a file that only its owner, the user, may read; else the error text.
// It is read as the key file is: only a plain file, looked at before it is opened, so a
// pipe, a link or a device at its name is refused at once and never waited on.
std::optional<QString> SecretFileLine(const QString& path, QString& error) {
    platform::SmallFile file = platform::OpenSmallFile(path, kSecretFileLimit);
    for (int tries = 0; tries < 3 && file.state == platform::SmallFile::State::Changed; ++tries)
        file = platform::OpenSmallFile(path, kSecretFileLimit);
    switch (file.state) {
        case platform::SmallFile::State::Opened:
            break;
        case platform::SmallFile::State::NotPlain:
            error = QStringLiteral("%1 is %2, not a file of your own").arg(path, file.kind());
            return std::nullopt;
        case platform::SmallFile::State::TooLarge:
            error = QStringLiteral("%1 is larger than a password file (at most %2 bytes)")
                        .arg(path)
                        .arg(kSecretFileLimit);
            return std::nullopt;
        case platform::SmallFile::State::Missing:
        case platform::SmallFile::State::Unreadable:
            error = QStringLiteral("cannot read %1: %2")
                        .arg(path, QString::fromLocal8Bit(std::strerror(file.error)));
            return std::nullopt;
        case platform::SmallFile::State::Changed:
            error = QStringLiteral("cannot read %1: another file keeps taking its name").arg(path);
            return std::nullopt;
    }
    const struct stat& st = file.info;
    if (st.st_uid != ::geteuid()) {
        ::close(file.fd);
        error = QStringLiteral("%1 is not a file of your own").arg(path);
        return std::nullopt;
    }
    if ((st.st_mode & 077) != 0) {
        ::close(file.fd);
        error = QStringLiteral("%1 may be read by others: only you may (chmod 600 %1)").arg(path);
        return std::nullopt;
    }
    QByteArray bytes = platform::ReadSmallFile(file.fd, kSecretFileLimit);
    ::close(file.fd);
    // A line ends at CR LF, LF or a lone CR, as every file a user gives is read.
    QByteArray first = platform::SplitLines(bytes).value(0);
    platform::WipeBytes(bytes);
    const auto line = Utf8Text(first);
    platform::WipeBytes(first);
    if (!line) error = QStringLiteral("the first line of %1 is not UTF-8 text").arg(path);
    return line;
}

// A value or logger given with a CR or LF in it: the settings files hold one setting a line,
// so the text after the break would be read as settings of their own.
bool HoldsLineBreak(const QString& text) {
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

// The text as a message shows it, its line breaks as \r and \n.
QString Shown(QString text) {
    return text.replace(QLatin1Char('\r'), QLatin1String("\\r"))
        .replace(QLatin1Char('\n'), QLatin1String("\\n"));
}

QString LineBreakRefusal(const QString& what, const QString& files) {
    return QStringLiteral(
               "%1 holds a line break (CR or LF): in %2 every setting is one line, and the text after the "
               "break would be read as settings of its own. Nothing was written.")
        .arg(what, files);
}

// A file of the install folder as it was before the run, put back when the run cannot write
// all it was asked.
class KeptFile {
public:
    explicit KeptFile(QString path) : path_(std::move(path)) {
        // Read as the settings files are: another user's link at its name is neither read
        // nor, when put back, written through; anything else cannot be put back.
        present_ = !platform::NothingAt(path_);
        if (present_) bytes_ = platform::ReadSettingsFile(path_);
    }
    const QString& path() const { return path_; }
    // False when the file could not be put back.
    [[nodiscard]] bool putBack() const {
        if (!present_) return platform::RemoveName(path_).isEmpty();
        return bytes_ && platform::WriteWholeFile(path_, *bytes_);
    }

private:
    QString path_;
    bool present_ = false;
    std::optional<QByteArray> bytes_;
};

int Fail(const QString& message) {
    std::fprintf(stderr, "kohaul-config: %s\n", qPrintable(message));
    return 2;
}

// KEY=VALUE lines into options.ini: a line of that key is replaced, else one is added. A
// file that is there but cannot be read is not written over. Empty when written, else why not.
QString SetOptionLines(const QString& path, const QStringList& settings) {
    QString error;
    const auto read = platform::ReadTextLines(path, &error);
    if (!read && !platform::NothingAt(path)) return error;
    QStringList lines = read.value_or(QStringList());
    for (const QString& setting : settings) {
        const QString key = setting.section(QLatin1Char('='), 0, 0);
        bool replaced = false;
        for (QString& line : lines) {
            if (line.section(QLatin1Char('='), 0, 0).compare(key, Qt::CaseInsensitive) == 0) {
                line = setting;
                replaced = true;
            }
        }
        if (!replaced) lines << setting;
    }
    return platform::WriteTextLines(path, lines, true, &error) ? QString() : error;
}

// The options window selects LOGIN whenever the server requires authentication (the one
// type kohaul logs in with) and never lets PLAIN or CRAM-MD5 be chosen: the type is set
// so here too. An error text for a type given that the window could not have stored.
QString TakeAuthenticationType(const QStringList& options) {
    namespace op = modOptions;
    for (const QString& setting : options) {
        if (setting.section(QLatin1Char('='), 0, 0)
                .compare(QLatin1String("SMTPAuthenticationType"), Qt::CaseInsensitive) != 0)
            continue;
        const QString type = setting.section(QLatin1Char('='), 1);
        if (op::SMTPServerRequiresAuthentication && type != QLatin1String("LOGIN"))
            return QStringLiteral(
                       "SMTPAuthenticationType=%1: with SMTPServerRequiresAuthentication on, the options "
                       "window stores LOGIN, the one type kohaul logs in with")
                .arg(type);
        if (type != QLatin1String("LOGIN") && type != QLatin1String("PLAIN"))
            return QStringLiteral(
                       "SMTPAuthenticationType=%1 is no type the options window stores (LOGIN, or PLAIN "
                       "while the server requires no authentication)")
                .arg(type);
    }
    if (op::SMTPServerRequiresAuthentication) op::SMTPAuthenticationType = QStringLiteral("LOGIN");
    return QString();
}

// The model as the add window's lists give it: a job-based model alone, an older one with
// its series ("VX722 Series 2"); an error text for any other.
QString ModelRefusal(const QString& model) {
    namespace add = modAddVeloMiner;
    const QString name = model.section(QLatin1Char(' '), 0, 0);
    const QString seriesText = model.section(QLatin1Char(' '), 1);
    if (!add::ModelList().contains(name))
        return QStringLiteral("the model \"%1\" is none the control panel offers (%2)")
            .arg(model, add::ModelList().join(QStringLiteral(", ")));
    if (add::IsJobModel(name))
        return seriesText.isEmpty() ? QString()
                                    : QStringLiteral("the model %1 has no series: give model=%1").arg(name);
    if (add::SeriesList().contains(seriesText)) return QString();
    return QStringLiteral(
               "the model \"%1\" needs its series, as the control panel stores it: give model=%2 Series 1, "
               "model=%2 Series 2 or model=%2 Series 3")
        .arg(model, name);
}

// The link as the add window takes it: a COM port from 1 to 16, or a host name or IPv4
// address, ":" and a port number; an error text for any other.
QString LinkRefusal(const QString& link) {
    namespace add = modAddVeloMiner;
    const qsizetype colon = link.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        QString problem = add::TcpAddressProblem(QStringLiteral("address"), link.left(colon));
        if (problem.isEmpty()) problem = add::TcpPortProblem(QStringLiteral("port"), link.mid(colon + 1));
        return problem.trimmed();
    }
    bool number = false;
    const int port = link.toInt(&number);
    if (number && port >= 1 && port <= 16 && link == QString::number(port)) return QString();
    return QStringLiteral("link=%1 is neither a COM port (1 to 16) nor an address and port (host:port)")
        .arg(link);
}

// One logger (the text of its --logger) into its slot's tables and its settings record;
// an error text when the text is not sound.
QString FillSlot(int slot, const QString& logger) {
    vms::ClearVeloMinerSlot(slot);
    QString link;
    // A modem's link: its number, initialisation string and port rate.
    std::optional<QString> phone;
    QString init;
    QString modemBaud = QStringLiteral("9600");
    for (const QString& part : logger.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString key = part.section(QLatin1Char('='), 0, 0).trimmed();
        const QString value = part.section(QLatin1Char('='), 1);
        if (key == QLatin1String("link"))
            link = value;
        else if (key == QLatin1String("phone"))
            phone = value;
        else if (key == QLatin1String("init"))
            init = value;
        else if (key == QLatin1String("modembaud") && !modAddVeloMiner::BaudList().contains(value))
            return QStringLiteral("modembaud=%1 is no rate the add window offers (%2)")
                .arg(value, modAddVeloMiner::BaudList().join(QStringLiteral(", ")));
        else if (key == QLatin1String("modembaud"))
            modemBaud = value;
        else if (key == QLatin1String("model"))
            vms::Model[slot] = value;
        else if (key == QLatin1String("description"))
            vms::Description[slot] = value;
        else if (key == QLatin1String("timeout"))
            vms::ConnectionTimeout[slot] = value;
        else if (key == QLatin1String("baud") && !modAddVeloMiner::BaudList().contains(value))
            return QStringLiteral("baud=%1 is no rate the add window offers (%2)")
                .arg(value, modAddVeloMiner::BaudList().join(QStringLiteral(", ")));
        else if (key == QLatin1String("baud"))
            vms::BaudOrPhone[slot] = value;
        else if (key == QLatin1String("mdb"))
            vms::MdbOutput[slot] = value;
        else if (key == QLatin1String("email"))
            vms::EmailAfterUnload[slot] = static_cast<qint16>(value.toShort());
        else if (key == QLatin1String("ftp"))
            vms::FtpAfterUnload[slot] = static_cast<qint16>(value.toShort());
        else if (!QStringList{QStringLiteral("schedules"), QStringLiteral("csv"), QStringLiteral("html"),
                              QStringLiteral("htmlrows"), QStringLiteral("ulast"), QStringLiteral("mailto")}
                      .contains(key))
            return QStringLiteral("unknown logger key %1").arg(key);
    }
    if (link.isEmpty() || vms::Model[slot].isEmpty())
        return QStringLiteral("a logger needs link= and model=");
    if (QString refused = ModelRefusal(vms::Model[slot]); !refused.isEmpty()) return refused;
    if (QString refused = LinkRefusal(link); !refused.isEmpty()) return refused;
    const QString letters = series::ScheduleLetters(vms::Model[slot]);
    vms::PortOrAddress[slot] = link;
    if (phone) {
        // As the add window stores a modem link: the number, the string and the rate in the
        // serial line's fields, no stop bits.
        if (link.contains(QLatin1Char(':')))
            return QStringLiteral("phone= is for a modem on a COM port, not for link=%1").arg(link);
        if (!vms::BaudOrPhone[slot].isEmpty())
            return QStringLiteral("baud= is for a serial cable: a modem's port takes modembaud=");
        if (phone->trimmed().isEmpty()) return QStringLiteral("phone= needs the number the modem dials");
        if (const QString refused = modModem::NumberRefusal(*phone); !refused.isEmpty())
            return QStringLiteral("phone=%1 cannot be dialled: %2").arg(*phone, refused);
        vms::BaudOrPhone[slot] = *phone;
        vms::ParityOrModemInit[slot] = init;
        vms::DataBitsOrModemBaud[slot] = modemBaud;
    } else if (!init.isEmpty()) {
        return QStringLiteral("init= is for a modem: give its phone= too");
    } else if (!link.contains(QLatin1Char(':'))) {
        if (vms::BaudOrPhone[slot].isEmpty()) vms::BaudOrPhone[slot] = QStringLiteral("9600");
        vms::ParityOrModemInit[slot] = QStringLiteral("None");
        vms::DataBitsOrModemBaud[slot] = QStringLiteral("8");
        vms::StopBits[slot] = QStringLiteral("1");
        vms::FlowControl[slot] = QStringLiteral("NOFC");
    }
    // A time-out kohaul cannot read would have it pass the logger over on every unload; an
    // empty time-out box is stored as 10.
    if (QString refused = modAddVeloMiner::ConnectionTimeoutProblem(
            QStringLiteral("connection time-out (timeout=)"), vms::ConnectionTimeout[slot]);
        !refused.isEmpty())
        return refused.trimmed();
    if (vms::ConnectionTimeout[slot].isEmpty()) vms::ConnectionTimeout[slot] = QStringLiteral("10");
    // A logger given here is one added by hand: a port search keeps it.
    vms::AddedByHand[slot] = 1;
    // The logger window's "Save to Disk" is always ticked.
    vms::SaveToDisk[slot] = 1;
    if (vms::MdbOutput[slot].isEmpty()) vms::MdbOutput[slot] = QStringLiteral("0");
    for (const QString& part : logger.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString key = part.section(QLatin1Char('='), 0, 0).trimmed();
        const QString value = part.section(QLatin1Char('='), 1);
        vms::PerSlot<vms::Row>* table = nullptr;
        if (key == QLatin1String("schedules")) table = &vms::ScheduleSelected;
        if (key == QLatin1String("csv")) table = &vms::CsvOutput;
        if (key == QLatin1String("html")) table = &vms::HtmlOutput;
        if (key == QLatin1String("ulast")) table = &vms::UlastMode;
        if (key == QLatin1String("htmlrows")) vms::HtmlRows[slot].fill(value);
        if (!table) continue;
        for (const QChar letter : value) {
            const qsizetype i = letters.indexOf(letter);
            if (i < 0) return QStringLiteral("no schedule %1 on a %2").arg(letter).arg(vms::Model[slot]);
            (*table)[slot][static_cast<int>(i)] = QStringLiteral("1");
        }
    }
    // What the logger window would not take or could not show.
    if (QString refused = vms::DescriptionRefusal(vms::Description[slot]); !refused.isEmpty())
        return refused.trimmed();
    if (QString refused = vms::OutputChoicesRefusal(slot); !refused.isEmpty()) return refused;
    namespace op = modOptions;
    if (vms::EmailAfterUnload[slot] != 0 &&
        !op::EmailSettingsComplete(op::SMTPServerName, op::SMTPSender, op::SMTPPort,
                                   op::SMTPServerRequiresAuthentication, op::SMTPUserName, op::SMTPPassword))
        return QStringLiteral(
            "E-mail after the unload (email=1) needs the e-mail options: SMTPServerName, SMTPSender and "
            "SMTPPort, and SMTPUserName and SMTPPassword where SMTPServerRequiresAuthentication is on.");
    if (vms::FtpAfterUnload[slot] != 0 &&
        !op::FtpSettingsComplete(op::FTPServername, op::FTPUserName, op::FTPPassword))
        return QStringLiteral(
            "FTP after the unload (ftp=1) needs the FTP options: FTPServername, FTPUserName and "
            "FTPPassword.");
    if (const QString fields = vms::UnstorableFields(slot); !fields.isEmpty())
        return QStringLiteral("a record cannot store %1").arg(fields);
    modAddVeloMiner::MakeLoggerKey(slot);
    vms::SettingsRecords[slot] = vms::BuildVeloMinerRecord(slot);
    vms::ParseVeloMinerSettings(slot);
    return QString();
}

// The recipients of every schedule (mailto=) into the logger's e-mail list, as the list
// editor's Ok writes it; an error text when it cannot be written.
QString WriteEmailList(int slot, const QString& logger) {
    namespace el = modEmailList;
    int next = 0;
    for (const QString& part : logger.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (part.section(QLatin1Char('='), 0, 0).trimmed() != QLatin1String("mailto")) continue;
        if (++next >= el::kAddressSlots) return QStringLiteral("too many mailto= addresses");
        el::EmailAddr[slot][0][static_cast<size_t>(next)] = part.section(QLatin1Char('='), 1);
    }
    if (next == 0) return QString();
    vms::CurrentVeloMiner = slot;
    el::ListOwner = slot;
    return el::SaveEmailList() ? QString() : QStringLiteral("cannot write the e-mail list");
}

// The options and loggers asked for, made into settings files in the folder AppPath names
// (the work folder), as the control panel makes them; an error text when anything is
// refused or cannot be made. The boxes the writers showed are told on the error output.
QString MakeSettings(QStringList options, const QStringList& loggers, const QString& install,
                     const platform::Dialogs::ScriptedResponder& boxes) {
    // The control panel's defaults first (a missing options.ini is made with them), then
    // the options asked for, read back into the globals the writer writes from, as the
    // control panel's start-up reads them.
    const QString optionsPath = modAppPath::AppPath + QStringLiteral("options.ini");
    // The passwords never reach the file in the clear: they go straight to the options the
    // writer seals.
    const std::pair<QString, QString*> passwords[] = {
        {QStringLiteral("SMTPPassword"), &modOptions::SMTPPassword},
        {QStringLiteral("FTPPassword"), &modOptions::FTPPassword}};
    std::vector<std::pair<QString*, QString>> secrets;
    for (const auto& [key, global] : passwords) {
        for (const QString& setting : options)
            if (setting.section(QLatin1Char('='), 0, 0).compare(key, Qt::CaseInsensitive) == 0)
                secrets.emplace_back(global, setting.section(QLatin1Char('='), 1));
        options.erase(
            std::remove_if(
                options.begin(), options.end(),
                [&key](const QString& setting) {
                    return setting.section(QLatin1Char('='), 0, 0).compare(key, Qt::CaseInsensitive) == 0;
                }),
            options.end());
    }
    if (const QString why = SetOptionLines(optionsPath, options); !why.isEmpty())
        return QStringLiteral("cannot write %1: %2").arg(optionsPath, why);
    modOptions::ReadEveryOption();
    modOptions::ReadTerminalSettings();
    if (modOptions::Language.isEmpty()) modOptions::Language = QStringLiteral("English");
    for (auto& [global, value] : secrets)
        *global = value;
    if (QString refused = TakeAuthenticationType(options); !refused.isEmpty()) return refused;

    for (qsizetype n = 0; n < loggers.size(); ++n) {
        const QString error = FillSlot(static_cast<int>(n) + 1, loggers[n]);
        if (!error.isEmpty()) return QStringLiteral("logger %1 (%2): %3").arg(n + 1).arg(loggers[n], error);
    }
    // Without loggers given, found.ini stays as it stands. A writer that had something to
    // say (a password it could not seal, say) did not do all that was asked.
    const bool written = loggers.isEmpty() ? modOptions::WriteOptionsFile() : modOptions::WriteOptions();
    if (!written || !boxes.boxes().empty())
        return QStringLiteral("cannot write the settings of %1: nothing was written").arg(install);
    for (qsizetype n = 0; n < loggers.size(); ++n)
        if (QString error = WriteEmailList(static_cast<int>(n) + 1, loggers[n]); !error.isEmpty())
            return error;
    return QString();
}

// The install folder's options.ini copied into the work folder, or the control panel's
// defaults where there is none; an error text when it cannot be.
QString SeedOptions(const QString& install, const QString& work) {
    const QString source = QDir(install).filePath(QStringLiteral("options.ini"));
    const QString copy = work + QStringLiteral("options.ini");
    QString error;
    if (const auto bytes = platform::ReadSettingsFile(source, &error)) {
        if (platform::WriteWholeFile(copy, *bytes, &error)) return QString();
        return QStringLiteral("cannot copy %1 into the work folder %2: %3").arg(source, work, error);
    }
    if (!platform::NothingAt(source)) return QStringLiteral("cannot read %1: %2").arg(source, error);
    if (platform::WriteTextLines(copy, modOptions::DefaultOptionsLines(), true, &error)) return QString();
    return QStringLiteral("cannot write %1: %2").arg(copy, error);
}

// The files made in the work folder, in the order they are written into the install
// folder: options.ini first, with the key counter past the new keys, then found.ini and
// the e-mail lists.
QStringList MadeFiles(const QString& folder) {
    QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    QStringList ordered;
    for (const QString& name : {QStringLiteral("options.ini"), QStringLiteral("found.ini")})
        if (files.removeAll(name) > 0) ordered << name;
    return ordered + files;
}

// The signal that ends the tool (SIGTERM, SIGINT, SIGHUP) once its work folder stands: noted,
// and acted on between two steps, where the install folder is put back as it was and the
// work folder goes; then the tool ends by it.
volatile sig_atomic_t gEndingSignal = 0;

void NoteEndingSignal(int signal) {
    gEndingSignal = signal;
}

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

void CatchEndingSignals() {
    struct sigaction action {};
    action.sa_handler = NoteEndingSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : kEndingSignals)
        ::sigaction(signal, &action, nullptr);
}

bool Ended() {
    return gEndingSignal != 0;
}

QString EndedText() {
    return QStringLiteral("ended by SIG%1").arg(QString::fromLocal8Bit(::sigabbrev_np(gEndingSignal)));
}

// For a test of an end midway: with KOHAUL_CONFIG_HOLD_BEFORE naming a file of the install
// folder, the tool says so on its error output before it writes that file there, and waits
// for a signal to end it.
void HoldBefore(const QString& name) {
    if (qEnvironmentVariable("KOHAUL_CONFIG_HOLD_BEFORE") != name) return;
    std::fprintf(stderr, "kohaul-config: holding before %s\n", qPrintable(name));
    std::fflush(stderr);
    sigset_t ending;
    sigset_t before;
    sigemptyset(&ending);
    for (const int signal : kEndingSignals)
        sigaddset(&ending, signal);
    ::sigprocmask(SIG_BLOCK, &ending, &before);
    sigset_t waiting = before;
    for (const int signal : kEndingSignals)
        sigdelset(&waiting, signal);
    while (!Ended())
        ::sigsuspend(&waiting);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

// A control character other than a tab (a NUL byte, say) in a value or logger: no settings
// file line holds one, and kohaul reads a file that does as no text file at all. The text is
// not shown: it may be a password.
QString ControlCharacterRefusal(const QString& what, const QString& text) {
    for (const QChar c : text) {
        if ((c.unicode() >= 0x20 || c == QLatin1Char('\t')) && c.unicode() != 0x7f) continue;
        return QStringLiteral(
                   "%1 holds the control character U+%2: a settings file holds text alone, and kohaul reads "
                   "one that holds such a character as no text file. Nothing was written.")
            .arg(what)
            .arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return QString();
}

// A value of a text option that the programs would refuse, or the options window could not
// have stored; empty when it is one they take.
QString TextOptionRefusal(const QString& key, const QString& value) {
    if (key.compare(QLatin1String("Language"), Qt::CaseInsensitive) == 0 && !platform::IsPlainFileName(value))
        return QStringLiteral(
                   "Language=%1: a language is the name of a file of the install folder without \".txt\" "
                   "(Language=Deutsch reads Deutsch.txt), never a path (\"/\", \"..\"). Nothing was written.")
            .arg(value);
    const auto is = [&key](const char* name) {
        return key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };
    if (is("DesktopDir") && !value.isEmpty() && !optionvalues::IsDesktopFolderName(value))
        return QStringLiteral(
                   "DesktopDir=%1: the desktop folder is one folder name of the letters A to Z and a to z, "
                   "the "
                   "digits 0 to 9 and \"_\", never a path (\"/\", \"..\"), as the options window takes it. "
                   "Nothing was written.")
            .arg(value);
    if (is("LogFileSize") && !optionvalues::OnlyOf(value, optionvalues::kSizeCharset))
        return QStringLiteral(
                   "LogFileSize=%1: the log size holds the digits 0 to 9 and \".\" alone, as the options "
                   "window "
                   "takes it. Nothing was written.")
            .arg(value);
    if (is("SMTPPort") && !value.isEmpty() && !modLinkAddress::UsablePort(value))
        return QStringLiteral(
                   "SMTPPort=%1 is no port number: it is a whole number from 1 to 65535. Nothing "
                   "was written.")
            .arg(value);
    // Every other value the options window's boxes would not take.
    for (const optionvalues::BoxRule& rule : optionvalues::kBoxRules)
        if (is(rule.key) && (!optionvalues::OnlyOf(value, rule.charset) || value.size() > rule.longest))
            return QStringLiteral(
                       "%1=%2: the options window takes %3 alone there, at most %4 of them. Nothing was "
                       "written.")
                .arg(QLatin1String(rule.key), value, QLatin1String(rule.characters))
                .arg(rule.longest);
    return QString();
}

// The language file the control panel reads at its start, when it is not in the install
// folder: the control panel says so and ends until it is. Empty when it is there, or not read.
QString LanguageWarning(const QString& install, bool languageGiven) {
    if (!modOptions::UseLangFile && !languageGiven) return QString();
    const QString path = QDir(install).filePath(modOptions::Language + QStringLiteral(".txt"));
    QString error;
    if (platform::ReadSettingsFile(path, &error)) return QString();
    return QStringLiteral(
               "warning: the language file %1 cannot be read (%2): with UseLangFile on, KoHaul Options says "
               "so "
               "at its start and ends until it is there")
        .arg(path, error);
}

// Everything made in a work folder, then written into the install folder; the tool's exit
// code. A signal that ends the tool meanwhile leaves the install folder as it was.
int WriteInstallFolder(QString install, const QString& startFolder, const QStringList& options,
                       const QStringList& loggers, platform::Dialogs::ScriptedResponder& boxes) {
    const auto tellBoxes = [&boxes] {
        for (const auto& box : boxes.boxes())
            std::fprintf(stderr, "kohaul-config: %s\n", qPrintable(box.text.trimmed()));
        boxes.clear();
    };
    install = QDir(install).absolutePath();
    const bool languageGiven = std::any_of(options.begin(), options.end(), [](const QString& setting) {
        return setting.section(QLatin1Char('='), 0, 0)
                   .compare(QLatin1String("Language"), Qt::CaseInsensitive) == 0;
    });

    // Everything is made in a work folder of the tool's own (only the user may enter it;
    // a password stands in it sealed, never in the clear), from the install folder's
    // options or the control panel's defaults. Whatever is refused there leaves the
    // install folder as it was.
    CatchEndingSignals();
    // Its files are reached by their paths: a folder on the way that another user may change
    // (a TMPDIR others may write to, without the sticky bit) would let them put a folder of
    // theirs in its place, whose files would be written into the install folder.
    QString missing;
    const QString temporary = platform::TemporaryFolder(&missing);
    if (temporary.isEmpty())
        return Fail(QStringLiteral("cannot make a work folder: %1. Nothing was written.").arg(missing));
    if (const QString why = platform::FolderRefusal(temporary); !why.isEmpty())
        return Fail(
            QStringLiteral("cannot make a work folder in the temporary folder %1: %2. Set TMPDIR to a "
                           "folder of your own. Nothing was written.")
                .arg(temporary, why));
    // file-door: made 0700 by mkdtemp in the user's TMPDIR, on a way no one else may change.
    const QTemporaryDir work(temporary + QStringLiteral("/kohaul-config-XXXXXX"));
    if (!work.isValid()) return Fail(QStringLiteral("cannot make a work folder: %1").arg(work.errorString()));
    const QString made = work.path() + QLatin1Char('/');
    if (const QString error = SeedOptions(install, made); !error.isEmpty()) return Fail(error);
    modAppPath::SetAppPath(made);
    if (const QString refused = MakeSettings(options, loggers, install, boxes); !refused.isEmpty()) {
        tellBoxes();
        return Fail(refused);
    }
    if (Ended()) return Fail(EndedText() + QStringLiteral(": nothing was written"));

    // All of it made: into the install folder. A file that cannot be written there puts
    // back those written before it, so the folder holds all of it or none.
    const bool folderMade = platform::NothingAt(install);
    if (const QString why = platform::MakeFolders(install); !why.isEmpty())
        return Fail(QStringLiteral("cannot make %1: %2").arg(install, why));
    // What a run of the programs or the tool that ended midway left there goes first.
    modSettingsFile::DropLeftNewFiles(install);
    modAppPath::SetAppPath(install);
    std::vector<KeptFile> kept;
    const auto putBack = [&](const QString& what) {
        tellBoxes();
        bool allBack = true;
        for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
            if (it->putBack()) continue;
            allBack = false;
            Fail(QStringLiteral("cannot put %1 back as it was").arg(it->path()));
        }
        if (folderMade) (void)platform::RemoveEmptyFolder(install);
        return Fail(what + (allBack ? QStringLiteral("nothing was written")
                                    : QStringLiteral("the files named above are not as they were")));
    };
    const auto refuse = [&](const QString& what) {
        return putBack(QStringLiteral("cannot write %1: ").arg(what));
    };
    const auto ended = [&] { return putBack(EndedText() + QStringLiteral(": ")); };
    for (const QString& name : MadeFiles(made)) {
        HoldBefore(name);
        if (Ended()) return ended();
        const QString target = QDir(install).filePath(name);
        const auto lines = platform::ReadTextLines(made + name);
        // A file that could not be written stays as it was: the writes are whole or none.
        KeptFile before(target);
        if (!lines || !modOptions::WriteSettingsFile(target, *lines))
            return refuse(QStringLiteral("the settings of %1").arg(install));
        kept.push_back(std::move(before));
    }
    if (!startFolder.isEmpty()) {
        // As the control panel's first run leaves a folder: stamped (a stamp there stays), and
        // recorded for the start folder, so that no first run follows from there.
        const QString stampPath = QDir(install).filePath(QStringLiteral("install.ini"));
        if (!modInstall::InstallFolderStamped(install)) {
            HoldBefore(QStringLiteral("install.ini"));
            if (Ended()) return ended();
            KeptFile before(stampPath);
            if (!modInstall::StampInstallFolder(install)) return refuse(stampPath);
            kept.push_back(std::move(before));
        }
        if (Ended()) return ended();
        if (!platform::SaveSetting(platform::SettingKeyForFolder(startFolder), install))
            return refuse(platform::UserSettingsPath());
    }
    // A signal that came while the last file was written still puts them all back.
    if (Ended()) return ended();
    if (const QString warning = LanguageWarning(install, languageGiven); !warning.isEmpty())
        std::fprintf(stderr, "kohaul-config: %s\n", qPrintable(warning));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Closed, or a pipe whose reader has gone: neither takes a file of ours or ends the program.
    platform::GuardStandardStreams();
    platform::LoadQtFilesFromTheSystemOnly();
    platform::KeepSecretsOutOfDumps();
    platform::FailWritesPastTheFileSizeLimit();
    // A command line that is not UTF-8 would be read with U+FFFD in place of its bytes.
    for (int i = 1; i < argc; ++i)
        if (!Utf8Text(QByteArrayView(argv[i])))
            return Fail(
                QStringLiteral("argument %1 is not UTF-8 text, and would be stored changed. Nothing was "
                               "written.")
                    .arg(i));
    // The control panel's modules own windows; none is shown here, and no display is needed.
    platform::ChooseWindowSystem(argc, argv, platform::Windows::None);
    QApplication app(argc, argv);
    // No box is shown here: the writers' boxes are answered and told on the error output.
    platform::Dialogs::ScriptedResponder boxes;
    const QStringList args = QApplication::arguments();
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    QString install;
    QString startFolder;
    QStringList options;
    QStringList loggers;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (i + 1 >= args.size()) return Fail(QStringLiteral("%1 wants a value (--help says how)").arg(a));
        const QString value = args[++i];
        if (a == QLatin1String("--install")) {
            install = value;
        } else if (a == QLatin1String("--register")) {
            startFolder = value;
        } else if (a == QLatin1String("--option")) {
            // Every user of the computer can read a command line while the tool runs.
            const QString key = value.section(QLatin1Char('='), 0, 0).trimmed();
            if (IsPasswordKey(key))
                return Fail(QStringLiteral("%1 is not taken from the command line, where every user of the "
                                           "computer can read it: give it with --option-stdin %1 or "
                                           "--option-file %1=FILE")
                                .arg(key));
            if (HoldsLineBreak(value))
                return Fail(LineBreakRefusal(QStringLiteral("--option \"%1\"").arg(Shown(value)),
                                             QStringLiteral("options.ini")));
            options << value;
        } else if (a == QLatin1String("--option-stdin")) {
            const auto bytes = StdinLine();
            if (!bytes) return Fail(QStringLiteral("no line on standard input for %1").arg(value));
            // The line is not shown: it may be a password.
            const auto line = Utf8Text(*bytes);
            if (!line)
                return Fail(
                    QStringLiteral("The line on standard input for %1 is not UTF-8 text, and would be "
                                   "stored changed. Nothing was written.")
                        .arg(Shown(value)));
            if (HoldsLineBreak(*line))
                return Fail(
                    LineBreakRefusal(QStringLiteral("The line on standard input for %1").arg(Shown(value)),
                                     QStringLiteral("options.ini")));
            options << value + QLatin1Char('=') + *line;
        } else if (a == QLatin1String("--option-file")) {
            const QString key = value.section(QLatin1Char('='), 0, 0);
            QString error;
            const auto line = SecretFileLine(value.section(QLatin1Char('='), 1), error);
            if (!line) return Fail(error);
            options << key + QLatin1Char('=') + *line;
        } else if (a == QLatin1String("--logger")) {
            if (HoldsLineBreak(value))
                return Fail(LineBreakRefusal(QStringLiteral("--logger \"%1\"").arg(Shown(value)),
                                             QStringLiteral("found.ini and the e-mail lists")));
            if (const QString refused = ControlCharacterRefusal(QStringLiteral("A --logger"), value);
                !refused.isEmpty())
                return Fail(refused);
            loggers << value;
        } else {
            return Fail(QStringLiteral("unexpected argument %1 (--help says how it is called)").arg(a));
        }
    }
    if (install.isEmpty()) return Fail(QStringLiteral("--install DIR is required"));
    if (loggers.size() > vms::kSlots) return Fail(QStringLiteral("at most 50 loggers"));
    // An option the control panel does not keep would be dropped by the writer unseen.
    for (const QString& setting : options) {
        const QString key = setting.section(QLatin1Char('='), 0, 0);
        const QString value = setting.section(QLatin1Char('='), 1);
        if (!setting.contains(QLatin1Char('=')) || !modOptions::IsWrittenOption(key))
            return Fail(
                QStringLiteral("%1 is no option the control panel keeps in options.ini").arg(Shown(key)));
        if (const QString refused =
                ControlCharacterRefusal(QStringLiteral("The value of %1").arg(key), value);
            !refused.isEmpty())
            return Fail(refused);
        // A value the control panel would read as another would be changed unseen.
        if (const QString refused = modOptions::ValueRefusal(key, value); !refused.isEmpty())
            return Fail(refused);
        if (const QString refused = TextOptionRefusal(key, value); !refused.isEmpty()) return Fail(refused);
    }
    const int code = WriteInstallFolder(install, startFolder, options, loggers, boxes);
    // Ended by a signal: put back and cleared up above, the tool now ends by it.
    if (const int signal = gEndingSignal; signal != 0) {
        ::signal(signal, SIG_DFL);
        ::raise(signal);
    }
    return code;
}
