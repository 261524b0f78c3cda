/*
 * Reads options.ini into the modOptions globals through one table that pairs each key with a
 * pointer to its global. ReadAllOptions walks the table's first 23 entries and calls ReadOption
 * once per key, and each call reads and checks the whole file again before LookUp finds the key's
 * first line. Store turns the text into the global's type. OptionKeys and OptionValue give the
 * same table back in options.ini's form. smart.ini keeps the unload window's position through
 * ReadSmartIni and WriteSmartIni, and Reset puts every global and flag back to its start value.
 */
#include "unload/support/modOptions.h"

#include <QStringList>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

#include "library/modSettingsFile.h"
#include "platform/Clock.h"
#include "platform/PasswordProtection.h"
#include "platform/TextFile.h"
#include "platform/VbConvert.h"
#include "unload/engine/frmSmart.h"
#include "unload/support/modAppPath.h"
#include "unload/support/modEthernet.h"
#include "unload/support/modFoundIni.h"
#include "unload/support/modMessages.h"
#include "unload/support/modRS232.h"
#include "unload/support/modScheduleFiles.h"

namespace modOptions {

bool UseLangFile = false;
QString Language;
bool UnloadAll = false;
QString SiteID;
bool ShowKoHaulOnStartup = false;
bool RunKoHaulOnStartup = false;
bool ShowDir = false;
bool SaveToDesktop = false;
QString DesktopDir;
bool HideKoHaulAfterUnload = false;
bool ExitAfterUnload = false;
bool ShowMessages = false;
bool SaveLogFile = false;
double LogFileSize = 0;
bool SaveToOneFile = false;
QString SMTPServerName;
QString SMTPPort;
bool SMTPServerRequiresAuthentication = false;
QString SMTPAuthenticationType;
QString SMTPSender;
QString SMTPUserName;
QString SMTPPassword;
double SMTPTimeout = 0;
QString FTPServername;
QString FTPUserName;
QString FTPPassword;
double FTPTimeout = 0;

QString SmartTop;
QString SmartLeft;
// Set by the first failed read of smart.ini, whether the file was missing or refused, so at most
// one refusal line is logged until Reset clears it.
bool SmartIniRefusalLogged = false;

void Reset() {
    SmartIniRefusalLogged = false;
    // Each global must be named in one of these three lists; one left out would keep its value
    // across Reset.
    for (bool* flag : {&UseLangFile, &UnloadAll, &ShowKoHaulOnStartup, &RunKoHaulOnStartup, &ShowDir,
                       &SaveToDesktop, &HideKoHaulAfterUnload, &ExitAfterUnload, &ShowMessages, &SaveLogFile,
                       &SaveToOneFile, &SMTPServerRequiresAuthentication})
        *flag = false;
    for (double* number : {&LogFileSize, &SMTPTimeout, &FTPTimeout})
        *number = 0;
    for (QString* text :
         {&Language, &SiteID, &DesktopDir, &SMTPServerName, &SMTPPort, &SMTPAuthenticationType, &SMTPSender,
          &SMTPUserName, &SMTPPassword, &FTPServername, &FTPUserName, &FTPPassword, &SmartTop, &SmartLeft})
        text->clear();
}

namespace {

using Global = std::variant<bool*, QString*, double*>;

struct Option {
    const char* key;
    Global global;
};

// The keys in the order ReadAllOptions reads them, then the four start-up switches.
const std::vector<Option>& OptionTable() {
    // UseLangFile must stay ahead of Language, because Store takes Language only once UseLangFile
    // has been read. The first kReadByReadAllOptions entries are the ones ReadAllOptions reads.
    static const std::vector<Option> table{
        {"UseLangFile", &UseLangFile},
        {"Language", &Language},
        {"UnloadAll", &UnloadAll},
        {"SiteID", &SiteID},
        {"ShowMessages", &ShowMessages},
        {"SaveToOneFile", &SaveToOneFile},
        {"ShowDir", &ShowDir},
        {"SaveToDesktop", &SaveToDesktop},
        {"DesktopDir", &DesktopDir},
        {"SaveLogFile", &SaveLogFile},
        {"LogFileSize", &LogFileSize},
        {"SMTPServerName", &SMTPServerName},
        {"SMTPPort", &SMTPPort},
        {"SMTPServerRequiresAuthentication", &SMTPServerRequiresAuthentication},
        {"SMTPAuthenticationType", &SMTPAuthenticationType},
        {"SMTPSender", &SMTPSender},
        {"SMTPUserName", &SMTPUserName},
        {"SMTPPassword", &SMTPPassword},
        {"SMTPTimeout", &SMTPTimeout},
        {"FTPServername", &FTPServername},
        {"FTPUserName", &FTPUserName},
        {"FTPPassword", &FTPPassword},
        {"FTPTimeout", &FTPTimeout},
        {"ShowKoHaulOnStartup", &ShowKoHaulOnStartup},
        {"RunKoHaulOnStartup", &RunKoHaulOnStartup},
        {"HideKoHaulAfterUnload", &HideKoHaulAfterUnload},
        {"ExitAfterUnload", &ExitAfterUnload},
    };
    return table;
}
// Counts the table entries from UseLangFile through FTPTimeout; the four start-up switches after
// them are listed by OptionKeys but not read by ReadAllOptions.
constexpr size_t kReadByReadAllOptions = 23;

// The value of the first line that sets the key (its name before the first "=", any
// case): what follows that "=". Each line read lets events run. Empty when the file has no
// such line.
QString LookUp(const QStringList& lines, const QString& key) {
    for (const QString& line : lines) {
        platform::PumpEvents(0);
        // The first matching line wins, so a key set twice takes its upper value.
        if (const auto value = modSettingsFile::ValueOfLine(line, key)) return *value;
    }
    return QString();
}

// Bytes no settings file holds: a control character other than tab, CR and LF.
bool HoldsBinary(const QByteArray& bytes) {
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        // A NUL or DEL byte, for example, marks the file as binary. Bytes of 0x80 and above pass,
        // so UTF-8 text is not refused.
        if ((u < 0x20 && c != '\t' && c != '\r' && c != '\n') || u == 0x7f) return true;
    }
    return false;
}

// The lines of options.ini; nullopt when there are none to read (then the control panel
// is started to set the options up, with a log line that says why; the program ends).
std::optional<QStringList> ReadOptionsFile() {
    const QString path = modAppPath::AppPath + QStringLiteral("options.ini");
    // Missing: the folder is not set up yet. Anything else that cannot be read (a FIFO or a
    // device, never waited on; another user's link) is said below.
    if (platform::NothingAt(path)) {
        modAppPath::HandOverToOptionsProgram(modAppPath::NothingSetUpText(
            QStringLiteral("the options file ") + path + QStringLiteral(" is missing")));
        return std::nullopt;
    }
    QString why;
    QString error;
    const auto read = platform::ReadSettingsFile(path, &error);
    // Empty bytes when the read failed, so the empty and binary checks below are skipped only
    // because the failure is checked first.
    const QByteArray bytes = read.value_or(QByteArray());
    if (!read)
        why = QStringLiteral(" could not be read (") + error + QLatin1Char(')');
    else if (bytes.trimmed().isEmpty())
        why = QStringLiteral(" is empty");
    else if (HoldsBinary(bytes))
        why = QStringLiteral(" is not a text file");
    if (!why.isEmpty()) {
        modMessages::LogBeforeOptions(QStringLiteral("The options file ") + path + why +
                                      QStringLiteral(" : KoHaul Options is started to set the options"));
        modAppPath::HandOverToOptionsProgram(
            modAppPath::NothingSetUpText(QStringLiteral("the options file ") + path + why));
        return std::nullopt;
    }
    // Reached only when the file was read and holds text.
    return platform::DecodeLines(bytes);
}

void Store(const Option& option, const QString& value) {
    const QLatin1String key(option.key);
    std::visit(
        [&](auto* global) {
            using T = std::remove_pointer_t<decltype(global)>;
            if constexpr (std::is_same_v<T, bool>) {
                // Text that is not a truth value keeps the old value, so a key missing from the
                // file leaves a bool as it was. A text global, by contrast, is set to the empty
                // result of LookUp.
                if (const auto truth = platform::ToTruth(value)) *global = *truth;
            } else if constexpr (std::is_same_v<T, double>) {
                // Text that is not a number likewise keeps the number the global held.
                if (const auto number = platform::ToDouble(value)) *global = *number;
            } else if (key == QLatin1String("Language")) {
                // While UseLangFile is false, Language keeps whatever it held before.
                if (UseLangFile) *global = value;
            } else if (key == QLatin1String("SMTPPassword") || key == QLatin1String("FTPPassword")) {
                *global = platform::UnprotectPassword(value);
            } else {
                *global = value;
            }
        },
        option.global);
}

}  // namespace

QStringList OptionKeys() {
    QStringList keys;
    for (const Option& option : OptionTable())
        keys << QLatin1String(option.key);
    return keys;
}

QString OptionValue(const QString& key) {
    for (const Option& option : OptionTable()) {
        if (key != QLatin1String(option.key)) continue;
        return std::visit(
            [](auto* global) -> QString {
                using T = std::remove_pointer_t<decltype(global)>;
                if constexpr (std::is_same_v<T, bool>)
                    return *global ? QStringLiteral("True") : QStringLiteral("False");
                else if constexpr (std::is_same_v<T, double>)
                    return QString::number(*global, 'g', 17);
                else
                    return *global;
            },
            option.global);
    }
    // Also the answer for a key that differs from a table key only in case, since the comparison
    // is exact.
    return QString();
}

bool ReadOption(const QString& section, const QString& key) {
    // The file is read and checked again on every call, so ReadAllOptions reads it 23 times.
    const auto lines = ReadOptionsFile();
    if (!lines) return false;
    const QString value = LookUp(*lines, key);
    // For any other section the lookup still runs, but nothing is stored and true is returned. The
    // same happens for a key the table lacks.
    if (section != QLatin1String("Options")) return true;
    for (const Option& option : OptionTable()) {
        if (key == QLatin1String(option.key)) {
            Store(option, value);
            break;
        }
    }
    return true;
}

bool ReadAllOptions() {
    // What a writer of the settings files that ended midway left goes before they are read.
    modSettingsFile::DropLeftNewFiles(modAppPath::AppPath);
    const QString section = QStringLiteral("Options");
    const auto& table = OptionTable();
    // A false from any key stops the loop at once, because the program has already been handed
    // over to the control panel.
    for (size_t i = 0; i < kReadByReadAllOptions; ++i) {
        if (!ReadOption(section, QLatin1String(table[i].key))) return false;
    }
    // When UnloadAll is set, the logger list is not loaded and the result is true.
    if (!UnloadAll) return modFoundIni::LoadLoggerList();
    return true;
}

void ReadSmartIni(const QString& section, const QString& key) {
    if (section != QLatin1String("Smart")) return;
    QString* target = nullptr;
    if (key == QLatin1String("SmartTop")) target = &SmartTop;
    if (key == QLatin1String("SmartLeft")) target = &SmartLeft;
    if (!target) return;
    const QString path = modAppPath::AppPath + QStringLiteral("smart.ini");
    QString error;
    const auto lines = platform::ReadTextLines(path, &error);
    if (!lines) {
        // A file that stands there and is refused is said once; a missing one is no news.
        if (!SmartIniRefusalLogged && !platform::NothingAt(path))
            modMessages::AppendToLogFile(modMessages::LogTimeText() +
                                         QStringLiteral(": The window position file ") + path +
                                         QStringLiteral(" could not be read (") + error +
                                         QStringLiteral("); the window takes its default place"));
        // Set after a missing file as well, so a later refusal in the same run is not logged.
        SmartIniRefusalLogged = true;
        return;
    }
    if (const auto number = platform::ToDouble(LookUp(*lines, key)))
        *target = QString::number(*number, 'g', 15);
}

void WriteSmartIni() {
    QString tell;
    // The user is told only when the write fails and gives a reason. That one text serves as both
    // the English and the language message.
    if (!modSettingsFile::Write(
            modAppPath::AppPath + QStringLiteral("smart.ini"),
            {QStringLiteral("SmartTop=") + SmartTop, QStringLiteral("SmartLeft=") + SmartLeft}, &tell) &&
        !tell.isEmpty())
        modMessages::ShowMessage(tell, tell, QString(), QString(), modMessages::kCritical);
}

void ClearTopmost() {
    // Nothing happens while the unload window is not loaded.
    if (modMessages::SmartVisible && frmSmart::isLoaded()) frmSmart::instance().SetTopmost(false);
}

void SetTopmost() {
    if (modMessages::SmartVisible && frmSmart::isLoaded()) frmSmart::instance().SetTopmost(true);
}

void CloseConnections() {
    // The COM port closes after the schedule files, and CloseComPort hangs up a dial-up modem
    // before the port is let go.
    modScheduleFiles::CloseScheduleFiles();
    modRS232::CloseComPort();
    modEthernet::CloseEthernet();
}

}  // namespace modOptions
