/*
 * Keeps the program's options in module globals and moves them between those globals and
 * options.ini, a file of key=value lines that is searched without regard to sections. OptionTable
 * ties each key to its global. ReadOption reads the whole file on every call, takes the key's
 * first line and converts its value into the global through Store. WriteOptionsAnd turns the
 * globals back into text in WrittenKeys order through ValueText and protects the two passwords
 * anew. A missing file is replaced on the first read by DefaultOptionsLines, and a file that
 * cannot be read, or a default file that cannot be written, leaves the run on those defaults held
 * in memory; the two flags keep each trouble from being told again until Reset clears them.
 */
#include "library/modOptions.h"

#include <QFile>
#include <QStringList>
#include <charconv>
#include <cmath>
#include <variant>
#include <vector>

#include "library/modAppPath.h"
#include "library/modComPortSearch.h"
#include "library/modFoundIni.h"
#include "library/modPanelState.h"
#include "library/modSettingsFile.h"
#include "platform/Dialogs.h"
#include "platform/PasswordProtection.h"
#include "platform/PathWalk.h"
#include "platform/TextFile.h"
#include "platform/VbConvert.h"

namespace modOptions {

// The option values, each read and written only through its entry in OptionTable; Reset sets every
// one of them to false, empty or 0.
bool UseLangFile = false;
QString Language;
QString AvailablePorts;
QString ModemTimeout;
double OptionsTop = 0;
double OptionsLeft = 0;
double MessagesTop = 0;
double MessagesLeft = 0;
double veloMinersTop = 0;
double veloMinersLeft = 0;
QString LastSearch;
QString SiteID;
bool RunKoHaulOnStartup = false;
bool ShowDir = false;
bool SaveToDesktop = false;
QString DesktopDir;
bool SaveToOneFile = false;
bool UnloadAll = false;
bool ShowKoHaulOnStartup = false;
bool HideKoHaulAfterUnload = false;
bool ExitAfterUnload = false;
qint16 LastUveloMiner = 0;
bool ShowMessages = false;
bool ShowLoadMessages = false;
bool SaveLogFile = false;
double LogFileSize = 0;
bool FindPorts = false;
QString SMTPServerName;
QString SMTPPort;
bool SMTPServerRequiresAuthentication = false;
QString SMTPAuthenticationType;
QString SMTPSender;
QString SMTPUserName;
QString SMTPPassword;
bool SMTPRememberPassword = false;
bool SMTPChecked = false;
QString SMTPTimeout;
QString FTPServername;
QString FTPUserName;
QString FTPPassword;
bool FTPChecked = false;
QString FTPTimeout;
QString Icons;
bool LockControls = false;
// The terminal window's place and size are floats; ReadTerminalSettings replaces a width or height
// still 0 after reading with its default.
float TerminalTop = 0;
float TerminalLeft = 0;
float TerminalWidth = 0;
float TerminalHeight = 0;
float TransmitHeight1 = 0;

namespace {

// options.ini was missing and the default file could not be written: the defaults are read
// from memory for the rest of the run, and the write is not tried at every option.
bool DefaultFileNotWritten = false;
// options.ini stands there and could not be read (another user's link, a FIFO, a file too
// large): said once, and the run takes the defaults.
bool OptionsFileUnreadable = false;

using Global = std::variant<bool*, QString*, double*, float*, qint16*>;

// One stored option: the section its callers name, the key as written in the file, and a pointer
// to a global of the option's own type, which picks the conversion in Store, ValueText and
// ValueRefusal.
struct Option {
    QLatin1String section;
    QLatin1String key;
    Global global;
};

// Every key ReadOption stores, with the section its callers pass. FTPStartDirectory and
// FTPRememberPassword are asked for but have no global.
const std::vector<Option>& OptionTable() {
    // Built once on first use. No key appears twice, so each search by key alone (WriteOptionsAnd,
    // ValueRefusal) meets at most one entry.
    static const std::vector<Option> table{
        {QLatin1String("Options"), QLatin1String("UseLangFile"), &UseLangFile},
        {QLatin1String("Options"), QLatin1String("Language"), &Language},
        {QLatin1String("Options"), QLatin1String("AvailablePorts"), &AvailablePorts},
        {QLatin1String("Options"), QLatin1String("ModemTimeout"), &ModemTimeout},
        {QLatin1String("Options"), QLatin1String("OptionsTop"), &OptionsTop},
        {QLatin1String("Options"), QLatin1String("OptionsLeft"), &OptionsLeft},
        {QLatin1String("Options"), QLatin1String("MessagesTop"), &MessagesTop},
        {QLatin1String("Options"), QLatin1String("MessagesLeft"), &MessagesLeft},
        {QLatin1String("veloMiners"), QLatin1String("veloMinersTop"), &veloMinersTop},
        {QLatin1String("veloMiners"), QLatin1String("veloMinersLeft"), &veloMinersLeft},
        {QLatin1String("Options"), QLatin1String("LastSearch"), &LastSearch},
        {QLatin1String("Options"), QLatin1String("SiteID"), &SiteID},
        {QLatin1String("Options"), QLatin1String("RunKoHaulOnStartup"), &RunKoHaulOnStartup},
        {QLatin1String("Options"), QLatin1String("UnloadAll"), &UnloadAll},
        {QLatin1String("Options"), QLatin1String("ShowDir"), &ShowDir},
        {QLatin1String("Options"), QLatin1String("SaveToDesktop"), &SaveToDesktop},
        {QLatin1String("Options"), QLatin1String("DesktopDir"), &DesktopDir},
        {QLatin1String("Options"), QLatin1String("SaveToOneFile"), &SaveToOneFile},
        {QLatin1String("Options"), QLatin1String("ShowKoHaulOnStartup"), &ShowKoHaulOnStartup},
        {QLatin1String("Options"), QLatin1String("HideKoHaulAfterUnload"), &HideKoHaulAfterUnload},
        {QLatin1String("Options"), QLatin1String("ExitAfterUnload"), &ExitAfterUnload},
        {QLatin1String("Options"), QLatin1String("LastUveloMiner"), &LastUveloMiner},
        {QLatin1String("Options"), QLatin1String("ShowMessages"), &ShowMessages},
        {QLatin1String("Options"), QLatin1String("ShowLoadMessages"), &ShowLoadMessages},
        {QLatin1String("Options"), QLatin1String("SaveLogFile"), &SaveLogFile},
        {QLatin1String("Options"), QLatin1String("LogFileSize"), &LogFileSize},
        {QLatin1String("Options"), QLatin1String("FindPorts"), &FindPorts},
        {QLatin1String("Options"), QLatin1String("SMTPServerName"), &SMTPServerName},
        {QLatin1String("Options"), QLatin1String("SMTPPort"), &SMTPPort},
        {QLatin1String("Options"), QLatin1String("SMTPServerRequiresAuthentication"),
         &SMTPServerRequiresAuthentication},
        {QLatin1String("Options"), QLatin1String("SMTPAuthenticationType"), &SMTPAuthenticationType},
        {QLatin1String("Options"), QLatin1String("SMTPSender"), &SMTPSender},
        {QLatin1String("Options"), QLatin1String("SMTPUserName"), &SMTPUserName},
        {QLatin1String("Options"), QLatin1String("SMTPPassword"), &SMTPPassword},
        {QLatin1String("Options"), QLatin1String("SMTPRememberPassword"), &SMTPRememberPassword},
        {QLatin1String("Options"), QLatin1String("SMTPChecked"), &SMTPChecked},
        {QLatin1String("Options"), QLatin1String("SMTPTimeout"), &SMTPTimeout},
        {QLatin1String("Options"), QLatin1String("FTPServername"), &FTPServername},
        {QLatin1String("Options"), QLatin1String("FTPUserName"), &FTPUserName},
        {QLatin1String("Options"), QLatin1String("FTPPassword"), &FTPPassword},
        {QLatin1String("Options"), QLatin1String("FTPChecked"), &FTPChecked},
        {QLatin1String("Options"), QLatin1String("FTPTimeout"), &FTPTimeout},
        {QLatin1String("Options"), QLatin1String("Icons"), &Icons},
        {QLatin1String("Options"), QLatin1String("LockControls"), &LockControls},
        {QLatin1String("Terminal"), QLatin1String("TerminalTop"), &TerminalTop},
        {QLatin1String("Terminal"), QLatin1String("TerminalLeft"), &TerminalLeft},
        {QLatin1String("Terminal"), QLatin1String("TerminalWidth"), &TerminalWidth},
        {QLatin1String("Terminal"), QLatin1String("TerminalHeight"), &TerminalHeight},
        {QLatin1String("Terminal"), QLatin1String("TransmitHeight1"), &TransmitHeight1},
    };
    return table;
}

// The keys WriteOptions writes, in the order of the file.
const QStringList& WrittenKeys() {
    // SMTPChecked and FTPChecked are in OptionTable but not here, so they are read from the file
    // but WriteOptions leaves them out, and IsWrittenOption answers false for them.
    static const QStringList keys{
        QStringLiteral("UseLangFile"),
        QStringLiteral("Language"),
        QStringLiteral("AvailablePorts"),
        QStringLiteral("ModemTimeout"),
        QStringLiteral("OptionsTop"),
        QStringLiteral("OptionsLeft"),
        QStringLiteral("MessagesTop"),
        QStringLiteral("MessagesLeft"),
        QStringLiteral("veloMinersTop"),
        QStringLiteral("veloMinersLeft"),
        QStringLiteral("LastSearch"),
        QStringLiteral("SiteID"),
        QStringLiteral("RunKoHaulOnStartup"),
        QStringLiteral("UnloadAll"),
        QStringLiteral("ShowDir"),
        QStringLiteral("SaveToDesktop"),
        QStringLiteral("DesktopDir"),
        QStringLiteral("SaveToOneFile"),
        QStringLiteral("ShowKoHaulOnStartup"),
        QStringLiteral("HideKoHaulAfterUnload"),
        QStringLiteral("ExitAfterUnload"),
        QStringLiteral("LastUveloMiner"),
        QStringLiteral("ShowMessages"),
        QStringLiteral("ShowLoadMessages"),
        QStringLiteral("SaveLogFile"),
        QStringLiteral("LogFileSize"),
        QStringLiteral("FindPorts"),
        QStringLiteral("SMTPServerName"),
        QStringLiteral("SMTPPort"),
        QStringLiteral("SMTPServerRequiresAuthentication"),
        QStringLiteral("SMTPAuthenticationType"),
        QStringLiteral("SMTPSender"),
        QStringLiteral("SMTPUserName"),
        QStringLiteral("SMTPPassword"),
        QStringLiteral("SMTPRememberPassword"),
        QStringLiteral("SMTPTimeout"),
        QStringLiteral("FTPServername"),
        QStringLiteral("FTPUserName"),
        QStringLiteral("FTPPassword"),
        QStringLiteral("FTPTimeout"),
        QStringLiteral("Icons"),
        QStringLiteral("LockControls"),
        QStringLiteral("TerminalTop"),
        QStringLiteral("TerminalLeft"),
        QStringLiteral("TerminalWidth"),
        QStringLiteral("TerminalHeight"),
        QStringLiteral("TransmitHeight1"),
    };
    return keys;
}

// AppPath and the file name are joined as they stand, with no separator added between them.
QString OptionsPath() {
    return modAppPath::AppPath + QStringLiteral("options.ini");
}

// The two keys whose values pass through password protection: unprotected in Store, protected anew
// in WriteOptionsAnd.
bool IsPasswordKey(QLatin1String key) {
    return key == QLatin1String("SMTPPassword") || key == QLatin1String("FTPPassword");
}

// Shortest decimal text that reads back to the same number; whole numbers without a point.
template <class T>
QString NumberText(T number) {
    // Fixed notation without a precision gives the shortest digits that read back exactly: 6345.0
    // gives "6345", 0.1 gives "0.1".
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed);
    // When the text does not fit, "0" is written rather than a cut-off number.
    if (result.ec != std::errc()) return QStringLiteral("0");
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

// A text value is one line of the file: a line break in it would start a line of its own.
QString OneLine(QString text) {
    // Both characters are removed, not replaced: "a\r\nb" is written as "ab".
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return text;
}

// value is taken by reference, so the defaults put into an empty AvailablePorts or ModemTimeout
// here are also what ReadOption returns. A bool or number that does not convert leaves its global
// as it was, which after Reset is false or 0.
void Store(const Option& option, QString& value) {
    std::visit(
        [&](auto* global) {
            using T = std::remove_pointer_t<decltype(global)>;
            if constexpr (std::is_same_v<T, bool>) {
                if (const auto truth = platform::ToTruth(value)) *global = *truth;
            } else if constexpr (std::is_same_v<T, double>) {
                if (const auto number = platform::ToDouble(value)) *global = *number;
            } else if constexpr (std::is_same_v<T, float>) {
                if (const auto number = platform::ToSingle(value)) *global = *number;
            } else if constexpr (std::is_same_v<T, qint16>) {
                if (const auto number = platform::ToInt16(value)) *global = *number;
            } else {
                // An empty AvailablePorts becomes "0" and an empty ModemTimeout "45", both in the
                // global and in the returned value.
                if (option.key == QLatin1String("AvailablePorts") && value.isEmpty())
                    value = QStringLiteral("0");
                if (option.key == QLatin1String("ModemTimeout") && value.isEmpty())
                    value = QStringLiteral("45");
                *global = IsPasswordKey(option.key) ? platform::UnprotectPassword(value) : value;
                // An empty SMTP or FTP timeout becomes "5" in the global only; the value
                // ReadOption returns stays empty.
                const bool timeout =
                    option.key == QLatin1String("SMTPTimeout") || option.key == QLatin1String("FTPTimeout");
                if (timeout && global->isEmpty()) *global = QStringLiteral("5");
            }
        },
        option.global);
}

// The text a global is written as: bools as True or False rather than the 1 and 0 of
// DefaultOptionsLines, qint16 as a plain integer, strings on one line, doubles and floats through
// NumberText.
QString ValueText(const Option& option) {
    return std::visit(
        [&](auto* global) -> QString {
            using T = std::remove_pointer_t<decltype(global)>;
            if constexpr (std::is_same_v<T, bool>) {
                return *global ? QStringLiteral("True") : QStringLiteral("False");
            } else if constexpr (std::is_same_v<T, qint16>) {
                return QString::number(*global);
            } else if constexpr (std::is_same_v<T, QString>) {
                return OneLine(*global);
            } else {
                return NumberText(*global);
            }
        },
        option.global);
}

// Section and key must both match exactly, case included. A key with no global, such as
// FTPStartDirectory, gives nullptr, and ReadOption then only returns its value.
const Option* FindOption(const QString& section, const QString& key) {
    for (const Option& option : OptionTable())
        if (option.section == section && option.key == key) return &option;
    return nullptr;
}

}  // namespace

// The file made when options.ini is missing.
const QStringList& DefaultOptionsLines() {
    // Lines without section headers, the form ReadOption looks keys up in. Language and
    // AvailablePorts have no line, so they read as empty, and Store then makes AvailablePorts "0".
    static const QStringList lines{
        QStringLiteral("UseLangFile=0"),
        QStringLiteral("ModemTimeout=45"),
        QStringLiteral("OptionsTop=0"),
        QStringLiteral("OptionsLeft=0"),
        QStringLiteral("MessagesTop=0"),
        QStringLiteral("MessagesLeft=0"),
        QStringLiteral("veloMinersTop=0"),
        QStringLiteral("veloMinersLeft=0"),
        QStringLiteral("LastSearch=0"),
        QStringLiteral("SiteID="),
        QStringLiteral("RunKoHaulOnStartup=1"),
        QStringLiteral("ShowDir=1"),
        QStringLiteral("SaveToDesktop=0"),
        QStringLiteral("DesktopDir="),
        QStringLiteral("SaveToOneFile=0"),
        QStringLiteral("UnloadAll=0"),
        QStringLiteral("ShowKoHaulOnStartup=1"),
        QStringLiteral("HideKoHaulAfterUnload=0"),
        QStringLiteral("ExitAfterUnload=1"),
        QStringLiteral("LastUveloMiner=0"),
        QStringLiteral("ShowMessages=1"),
        QStringLiteral("ShowLoadMessages=1"),
        QStringLiteral("SaveLogFile=1"),
        QStringLiteral("LogFileSize=100"),
        QStringLiteral("FindPorts=1"),
        QStringLiteral("SMTPServerName="),
        QStringLiteral("SMTPPort=25"),
        QStringLiteral("SMTPServerRequiresAuthentication=0"),
        QStringLiteral("SMTPAuthenticationType=PLAIN"),
        QStringLiteral("SMTPSender="),
        QStringLiteral("SMTPUserName="),
        QStringLiteral("SMTPPassword="),
        QStringLiteral("SMTPRememberPassword=0"),
        QStringLiteral("SMTPChecked=0"),
        QStringLiteral("SMTPTimeout="),
        QStringLiteral("FTPServername="),
        QStringLiteral("FTPUserName="),
        QStringLiteral("FTPPassword="),
        QStringLiteral("FTPStartDirectory="),
        QStringLiteral("FTPChecked=0"),
        QStringLiteral("FTPTimeout="),
        QStringLiteral("Icons=1"),
        QStringLiteral("LockControls=0"),
        QStringLiteral("TerminalTop=0"),
        QStringLiteral("TerminalLeft=0"),
        QStringLiteral("TerminalWidth=6345"),
        QStringLiteral("TerminalHeight=5880"),
        QStringLiteral("TransmitHeight1=2000"),
    };
    return lines;
}

// Every global of the module is an option of the table, and starts empty, false or 0.
void Reset() {
    // Default-constructs each global through its pointer: an empty QString, false, or 0.
    for (const Option& option : OptionTable())
        std::visit([](auto* global) { *global = std::remove_pointer_t<decltype(global)>{}; }, option.global);
    // With the flags cleared, the next read tries the file and the default write again and may
    // report trouble again.
    DefaultFileNotWritten = false;
    OptionsFileUnreadable = false;
}

// Each ReadOption reads the file anew, so the file is read once per table entry. On a first start,
// the first call writes the default file and stores nothing; the later calls read that file, or
// the defaults in memory when it could not be written.
void ReadEveryOption() {
    for (const Option& option : OptionTable())
        ReadOption(option.section, option.key);
}

// Returns the text of the first line for key, as Store may have changed it; the section plays no
// part in the lookup, only in FindOption. Empty when no line has the key.
QString ReadOption(const QString& section, const QString& key) {
    const QString path = OptionsPath();
    QString error;
    auto lines = platform::ReadTextLines(path, &error);
    // The read failed yet something stands at the path: unlike a missing file, no default file is
    // written over it.
    if (!lines && !platform::NothingAt(path)) {
        // It stands there and is refused (never waited on, never followed): said, and the
        // options of this run are the defaults.
        if (!OptionsFileUnreadable)
            ReportUnreadable(QStringLiteral("The options file "), path, error,
                             QStringLiteral("KoHaul Options runs on its default options"));
        // Set after the first report so later failing reads stay silent; each later call still
        // tries the file first.
        OptionsFileUnreadable = true;
        lines = DefaultOptionsLines();
    }
    // No file: a first start.
    if (!lines) {
        // Only the first read of a missing file writes it; once that write has failed, later reads
        // take the defaults below without trying again.
        if (!DefaultFileNotWritten) {
            // The ports are looked up so the port list can be offered.
            modComPortSearch::FindAvailableComPorts();
            // A default file that cannot be written is told once: the options of this run
            // are then the defaults, held here.
            DefaultFileNotWritten = !WriteSettingsFile(path, DefaultOptionsLines());
            // The read that writes the default file returns empty and stores nothing, even when
            // the write succeeds, so this key's global keeps its value.
            return QString();
        }
        // Reached only after the default write failed: the run's options come from memory.
        lines = DefaultOptionsLines();
    }

    QString value;
    if (lines) {
        for (const QString& line : *lines) {
            // The first line that ValueOfLine matches wins, so a repeat of the key further down is
            // ignored.
            if (const auto found = modSettingsFile::ValueOfLine(line, key)) {
                value = *found;
                break;
            }
        }
    }

    // A key outside the table is only returned; a key in it also reaches its global, and Store may
    // alter the returned value.
    if (const Option* option = FindOption(section, key)) Store(*option, value);
    return value;
}

// Every write of options.ini and of the default file passes here. It returns false after a warning
// box when modPanelState::InstallFolderHeld is false, or when modSettingsFile::Write fails.
bool WriteSettingsFile(const QString& path, const QStringList& lines) {
    namespace dlg = platform::Dialogs;
    // Beside the control panel that has the install folder open, the settings are its to
    // write: a copy read before its changes would undo them.
    if (!modPanelState::InstallFolderHeld) {
        dlg::MsgBox(
            QStringLiteral("The settings were not written to ") + path +
                QStringLiteral(": KoHaul Options is open for this install folder and keeps them.     "),
            dlg::vbOKOnly | dlg::vbExclamation, QStringLiteral(" veloMiner KoHaul"));
        return false;
    }
    QString tell;
    // On failure, Write fills tell with the reason, which becomes the text of the box.
    if (modSettingsFile::Write(path, lines, &tell)) return true;
    dlg::MsgBox(tell + QStringLiteral(".     "), dlg::vbOKOnly | dlg::vbExclamation,
                QStringLiteral(" veloMiner KoHaul"));
    return false;
}

namespace {

// options.ini from the globals, and found.ini after it when asked.
bool WriteOptionsAnd(bool foundIni) {
    // A password that cannot be protected anew keeps the stored form the file holds now.
    const auto oldLines = platform::ReadTextLines(OptionsPath());
    // The stored, protected text of key as the file held it before this write; empty when the file
    // could not be read or has no such line.
    auto oldValue = [&](const QString& key) {
        if (oldLines)
            for (const QString& line : *oldLines)
                if (const auto value = modSettingsFile::ValueOfLine(line, key)) return *value;
        return QString();
    };
    // Cleared by any password that could not be protected anew. The report is shown once, after
    // both files are written, whatever their result.
    bool passwordsSaved = true;
    QStringList lines;
    // Lines follow WrittenKeys with no section headers; each key is found in OptionTable by key
    // alone.
    for (const QString& key : WrittenKeys()) {
        const Option* option = nullptr;
        for (const Option& candidate : OptionTable())
            if (candidate.key == key) option = &candidate;
        if (!option) continue;
        // ProtectPasswordReplacing gets the old stored form to fall back on and reports through
        // saved whether a new one was made.
        if (IsPasswordKey(option->key)) {
            bool saved = true;
            const QString& password = *std::get<QString*>(option->global);
            lines +=
                key + QLatin1Char('=') + platform::ProtectPasswordReplacing(password, oldValue(key), &saved);
            passwordsSaved = passwordsSaved && saved;
        } else {
            lines += key + QLatin1Char('=') + ValueText(*option);
        }
    }
    const bool optionsWritten = WriteSettingsFile(OptionsPath(), lines);
    // found.ini is written even when options.ini was not; the result is true only when every
    // requested write succeeded.
    const bool foundWritten = !foundIni || modFoundIni::WriteFoundIni();
    if (!passwordsSaved) ReportPasswordNotSaved();
    return optionsWritten && foundWritten;
}

}  // namespace

bool WriteOptions() {
    return WriteOptionsAnd(true);
}

bool WriteOptionsFile() {
    return WriteOptionsAnd(false);
}

// The box reads what + path + " could not be read (reason), so outcome."; for the options file
// that is "The options file <path> could not be read (<reason>), so KoHaul Options runs on its
// default options.", with the help sentence only when RefusedAsOthers accepts the reason.
void ReportUnreadable(const QString& what, const QString& path, const QString& reason,
                      const QString& outcome) {
    namespace dlg = platform::Dialogs;
    const QString help =
        platform::RefusedAsOthers(reason)
            ? QStringLiteral(
                  " Another user put what stands at its name, or on the way to it: have it removed.")
            : QString();
    dlg::MsgBox(what + path + QStringLiteral(" could not be read (") + reason + QStringLiteral("), so ") +
                    outcome + QLatin1Char('.') + help + QStringLiteral("     "),
                dlg::vbOKOnly | dlg::vbExclamation, QStringLiteral(" veloMiner KoHaul"));
}

// The reason comes from platform::PasswordKeyProblem; WriteOptionsAnd calls this at most once per
// write.
void ReportPasswordNotSaved() {
    namespace dlg = platform::Dialogs;
    dlg::MsgBox(QStringLiteral("The password could not be stored securely, so it was not saved: ") +
                    platform::PasswordKeyProblem() + QLatin1Char('.'),
                dlg::vbOKOnly | dlg::vbExclamation, QStringLiteral(" veloMiner KoHaul"));
}

// Each of the five Terminal keys goes through ReadOption and so into its float global; a width or
// height still 0 afterwards takes kDefaultTerminalWidth or kDefaultTerminalHeight.
void ReadTerminalSettings() {
    const QString section = QStringLiteral("Terminal");
    for (const char* key :
         {"TerminalTop", "TerminalLeft", "TerminalWidth", "TerminalHeight", "TransmitHeight1"})
        ReadOption(section, QLatin1String(key));
    if (TerminalWidth == 0) TerminalWidth = kDefaultTerminalWidth;
    if (TerminalHeight == 0) TerminalHeight = kDefaultTerminalHeight;
}

// Server, sender and port must be filled in, and user and password too when logIn is set. With
// logIn false, an empty user still passes; with logIn true, an empty password fails.
bool EmailSettingsComplete(const QString& server, const QString& sender, const QString& port, bool logIn,
                           const QString& user, const QString& password) {
    if (server.isEmpty() || sender.isEmpty() || port.isEmpty()) return false;
    return !logIn || (!user.isEmpty() && !password.isEmpty());
}

// All three must be non-empty; no port or timeout is checked here.
bool FtpSettingsComplete(const QString& server, const QString& user, const QString& password) {
    return !server.isEmpty() && !user.isEmpty() && !password.isEmpty();
}

// Matched without regard to case, so "smtpport" counts as a written option.
bool IsWrittenOption(const QString& key) {
    return WrittenKeys().contains(key, Qt::CaseInsensitive);
}

// Empty when the value can be kept for the key, or when the key is not in the table at all. Keys
// match without regard to case or section; string options accept any text.
QString ValueRefusal(const QString& key, const QString& value) {
    for (const Option& option : OptionTable()) {
        if (option.key.compare(key, Qt::CaseInsensitive) != 0) continue;
        const QString kept = std::visit(
            [&value](auto* global) -> QString {
                using T = std::remove_pointer_t<decltype(global)>;
                if constexpr (std::is_same_v<T, bool>) {
                    return platform::ToTruth(value) ? QString() : QStringLiteral("True or False (or 1 or 0)");
                } else if constexpr (std::is_same_v<T, qint16>) {
                    const auto number = platform::ToDouble(value);
                    const bool whole =
                        number && platform::ToInt16(value) && *number == std::nearbyint(*number);
                    return whole ? QString() : QStringLiteral("a whole number from -32768 to 32767");
                } else if constexpr (std::is_same_v<T, float>) {
                    return platform::ToSingle(value) ? QString() : QStringLiteral("a number");
                } else if constexpr (std::is_same_v<T, double>) {
                    return platform::ToDouble(value) ? QString() : QStringLiteral("a number");
                } else {
                    return QString();
                }
            },
            option.global);
        // The message uses the table's spelling of the key: "logfilesize" with "x" gives
        // "LogFileSize=x: options.ini keeps a number there".
        if (!kept.isEmpty())
            return QStringLiteral("%1=%2: options.ini keeps %3 there").arg(option.key, value, kept);
    }
    return QString();
}

}  // namespace modOptions
