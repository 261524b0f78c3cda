#include "unload/delivery/modFTP.h"

#include <QFileInfo>
#include <cmath>

#include "library/Series.h"
#include "library/modCommand.h"
#include "platform/Clock.h"
#include "platform/FtpServerName.h"
#include "platform/PasswordProtection.h"
#include "unload/engine/frmTaskbar.h"
#include "unload/engine/modLoggerDir.h"
#include "unload/support/modLanguage.h"
#include "unload/support/modMessages.h"
#include "unload/support/modOptions.h"
#include "unload/support/modRunState.h"
#include "unload/support/modScheduleFiles.h"
#include "unload/support/modUnloadState.h"
#include "unload/support/modVeloMinerSettings.h"

namespace modFTP {

namespace {

using modLanguage::GetLangText;
using platform::Inet;

void Status(const QString& english, const QString& language) {
    modMessages::ShowMessage(english, language, QString(), QString(), modMessages::kStatusOnly);
}

// `local`: a file's path as the upload read it, and as the user knows it.
struct LocalName {
    QString read;
    QString known;
};

void ReportFailure(const Inet& inet, const LocalName& local = {}) {
    QString description = inet.ErrorDescription();
    if (!local.read.isEmpty() && local.read != local.known) description.replace(local.read, local.known);
    if (!inet.ResponseInfo().isEmpty())
        description += QStringLiteral(" (") + inet.ResponseInfo() + QLatin1Char(')');
    modMessages::ShowMessage(QStringLiteral("Error Sending Data to FTP Server : ") + description,
                             GetLangText(983) + QStringLiteral(" : ") + description, QString(), QString(),
                             modMessages::kCritical);
}

// A file of the run that is not as written is not what the server is to get: said as the
// upload's failure (`sent`: it went, as it stood while it was read).
void NotAsWritten(const QString& path, const QString& change, bool sent) {
    const QString text = modScheduleFiles::NotAsWrittenText(path, change) +
                         (sent ? QStringLiteral(" : its copy on the FTP Server may not be what was Unloaded")
                               : QStringLiteral(" : it was not Sent"));
    modMessages::ShowMessage(QStringLiteral("Error Sending Data to FTP Server : ") + text,
                             GetLangText(983) + QStringLiteral(" : ") + text, QString(), QString(),
                             modMessages::kCritical);
}

enum class Step { Done, Refused, Failed, Stopped };

// Runs one operation and waits for it with events flowing; a Stop cancels the wait.
Step Run(Inet& inet, const QString& operation) {
    if (!inet.Execute(QString(), operation)) return Step::Failed;
    while (inet.StillExecuting()) {
        platform::PumpEvents(10);
        if (modUnloadState::StopRequested) {
            inet.Cancel();
            return Step::Stopped;
        }
    }
    if (inet.Succeeded()) return Step::Done;
    return inet.Result() == Inet::Outcome::Refused ? Step::Refused : Step::Failed;
}

// MKDIR and CD of one folder. A folder the server already has refuses the MKDIR; that
// is fine, since the CD then enters it. Anything else is a failure.
Step Enter(Inet& inet, const QString& folder) {
    const Step made = Run(inet, QStringLiteral("MKDIR ") + folder);
    if (made == Step::Stopped || made == Step::Failed) return made;
    return Run(inet, QStringLiteral("CD ") + folder);
}

}  // namespace

QString SiteFolder(const QString& siteId) {
    QString site = FolderName(siteId);
    site.remove(QLatin1Char(' '));
    return site.isEmpty() ? QStringLiteral("default") : site;
}

QString FolderName(const QString& name) {
    QString folder = name;
    folder.remove(QLatin1Char('/'));
    folder.remove(QLatin1Char('\\'));
    folder.remove(QLatin1Char('\r'));
    folder.remove(QLatin1Char('\n'));
    while (folder.contains(QLatin1String("..")))
        folder.remove(QLatin1String(".."));
    return folder;
}

int RequestTimeoutSeconds(double ftpTimeout) {
    const double rounded = std::nearbyint(ftpTimeout);  // the default rounding: a half to even
    if (!(rounded >= 1)) return Inet::kDefaultRequestTimeout;
    return rounded > 86400 ? 86400 : static_cast<int>(rounded);
}

void InitFTPSession() {
    modCommand::ConnectionType = links::Connection::Ethernet;
    modUnloadState::CommsAbort = false;
}

bool UploadToFTP(Inet& inet, const FtpTarget& target, const std::vector<FtpSchedule>& schedules) {
    if (modUnloadState::StopRequested) return false;
    InitFTPSession();
    if (const QString unopened =
            platform::UnopenedPasswordText(target.password, QStringLiteral("FTP password"));
        !unopened.isEmpty()) {
        modMessages::ShowMessage(unopened, unopened, QString(), QString(), modMessages::kCritical);
        return false;
    }
    Status(QStringLiteral("Connecting to FTP Server ..."), GetLangText(981) + QStringLiteral(" ..."));
    inet.RequestTimeout = RequestTimeoutSeconds(target.timeoutSeconds);
    inet.Cancel();
    inet.URL = platform::FtpServerUrl(target.serverName);
    inet.UserName = target.userName.trimmed();
    inet.Password = target.password.trimmed();
    if (modUnloadState::StopRequested) return false;

    // A failure ends the walk: files must not land in a folder other than their own.
    auto failed = [&inet](Step step) {
        if (step == Step::Done) return false;
        if (step != Step::Stopped) {
            ReportFailure(inet);
            inet.Cancel();
        }
        return true;
    };
    // The session opens with the first command: the server is connected, and the login
    // taken, once it has answered that command (a folder it already has refuses the MKDIR).
    const QString site = SiteFolder(target.siteId);
    const Step made = Run(inet, QStringLiteral("MKDIR ") + site);
    if (made == Step::Done || made == Step::Refused)
        Status(QStringLiteral("Connected to FTP Server"), GetLangText(1013) + QStringLiteral(" ..."));
    if (made == Step::Stopped || made == Step::Failed) {
        failed(made);
        return false;
    }
    if (failed(Run(inet, QStringLiteral("CD ") + site))) return false;
    if (inet.LoggedInUnencrypted()) {
        const QString text = QStringLiteral("Logged in to FTP Server at ") + target.serverName.trimmed() +
                             QStringLiteral(
                                 " without encryption: the server offers no secure connection "
                                 "(AUTH TLS), so the user name and password went in the clear");
        Status(text, text);
    }

    QStringList loggerFolders;
    for (const QString& folder : target.loggerFolders)
        if (!FolderName(folder).isEmpty()) loggerFolders << FolderName(folder);
    // Back up to the site folder: one ".." per level walked.
    const QString back = QStringList(loggerFolders.size(), QStringLiteral("..")).join(QLatin1Char('/'));
    bool walked = false;
    bool allSent = true;
    bool anySent = false;
    for (const FtpSchedule& schedule : schedules) {
        if (modUnloadState::StopRequested) return false;
        if (!schedule.selected) continue;
        if (walked && !loggerFolders.isEmpty() && failed(Run(inet, QStringLiteral("CD ") + back)))
            return false;
        walked = true;
        for (const QString& folder : loggerFolders)
            if (failed(Enter(inet, folder))) return false;
        if (!schedule.notWhole.isEmpty()) {
            const QString text = QStringLiteral("Schedule ") + schedule.letter +
                                 QStringLiteral(" is not Sent to the FTP Server : ") + schedule.notWhole +
                                 QStringLiteral(" could not be Written whole");
            Status(text, text);
            allSent = false;
            continue;
        }
        if (!schedule.hasData) continue;

        Status(QStringLiteral("Sending Data to FTP Server : ") + schedule.letter + QStringLiteral(" ..."),
               GetLangText(1012) + schedule.letter + QStringLiteral(" ..."));
        const QString remote = QFileInfo(schedule.localFile).fileName();
        // The local path goes in as it is, blanks included; the control tells it from the remote
        // name. The file is read in the logger's folder as the run holds it, and only while it
        // is the file the run wrote, as long as written: looked at before and after it goes.
        const LocalName local{modScheduleFiles::HeldPathOf(schedule.localFile), schedule.localFile};
        QString change = modScheduleFiles::WrittenFileChange(schedule.localFile);
        if (!change.isEmpty()) {
            NotAsWritten(schedule.localFile, change, false);
            allSent = false;
            continue;
        }
        const Step put = Run(inet, QStringLiteral("PUT ") + local.read + QLatin1Char(' ') + remote);
        if (put == Step::Stopped) return false;
        anySent = anySent || put == Step::Done;
        if (put != Step::Done) {
            // A file that did not go is reported; the other schedules still go.
            ReportFailure(inet, local);
            allSent = false;
        } else if (change = modScheduleFiles::WrittenFileChange(schedule.localFile); !change.isEmpty()) {
            NotAsWritten(schedule.localFile, change, true);
            allSent = false;
        }
    }
    if (anySent && inet.DataUnencrypted()) {
        const QString text = QStringLiteral("Data sent to FTP Server at ") + target.serverName.trimmed() +
                             QStringLiteral(
                                 " without encryption: the server took the login over a secure connection "
                                 "but refused to secure the data connection (PROT P), so the files went in "
                                 "the clear");
        Status(text, text);
    }
    inet.Cancel();
    if (allSent)
        modMessages::ShowMessage(QStringLiteral("Data Sent to FTP Server"), GetLangText(982), QString(),
                                 QString(), modMessages::kStatusOnly);
    return allSent;
}

FtpTarget CurrentTarget() {
    namespace vms = modVeloMinerSettings;
    FtpTarget target;
    target.serverName = modOptions::FTPServername;
    target.userName = modOptions::FTPUserName;
    target.password = modOptions::FTPPassword;
    target.timeoutSeconds = modOptions::FTPTimeout;
    target.siteId = modOptions::SiteID;
    target.loggerFolders = modLoggerDir::RemoteFolders(vms::CurrentVeloMiner);
    return target;
}

std::vector<FtpSchedule> CurrentSchedules() {
    namespace vms = modVeloMinerSettings;
    std::vector<FtpSchedule> schedules;
    const int slot = vms::CurrentVeloMiner;
    if (!vms::IsSlot(slot)) return schedules;
    const QString letters = series::ScheduleLetters(vms::Model[slot]);
    for (int i = 0; i < letters.size() && vms::IsSchedule(i); ++i) {
        // A schedule with an HTML page sends the page (the same name at every unload, so
        // the server's copy is replaced); any other its data file of this unload, which
        // with one file per schedule is that one file.
        const bool page = vms::HtmlOutput[slot][i] == 1;
        const QString file =
            page ? modScheduleFiles::HtmlFilePath[slot][i] : modScheduleFiles::DataFilePath[slot][i];
        // The page is made from the data: one made from a data file cut short is not whole either.
        QString notWhole;
        if (modRunState::DataFileCut[i])
            notWhole = QStringLiteral("its Data File");
        else if (page && modRunState::PageCut[i])
            notWhole = QStringLiteral("its HTML Page");
        schedules.push_back({letters[i], vms::ScheduleSelected[slot][i] == 1, !modRunState::ScheduleNoData[i],
                             file, notWhole});
    }
    return schedules;
}

bool SendUnloadToFTP() {
    if (modUnloadState::StopRequested) return false;
    const FtpTarget target = CurrentTarget();
    // The e-mails that follow in this run name the site as its folder is named.
    modOptions::SiteID = SiteFolder(target.siteId);
    return UploadToFTP(frmTaskbar::instance().Inet1, target, CurrentSchedules());
}

}  // namespace modFTP
