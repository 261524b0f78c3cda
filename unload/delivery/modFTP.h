#pragma once

#include <QChar>
#include <QString>
#include <QStringList>
#include <vector>

#include "platform/Inet.h"

// The unload utility's FTP upload: into a folder tree of the server named after the
// site and the logger, the data file (or HTML page) of each selected schedule with data.
// Every request is bounded by a time-out and a Stop cancels the wait; a folder or file
// that does not reach the server is reported as an error, never as sent.
namespace modFTP {

// The server and the logger as the upload needs them, given explicitly.
struct FtpTarget {
    QString serverName;  // FTPServername: host, or host ":" port
    QString userName;
    QString password;
    double timeoutSeconds = 0;  // FTPTimeout
    QString siteId;
    // The logger's folders below the site folder: those of its output folder below its
    // base (modLoggerDir), so no two loggers share one on the server either.
    QStringList loggerFolders;
};

// One schedule index of the logger, in index order.
struct FtpSchedule {
    QChar letter;
    bool selected = false;
    bool hasData = false;
    QString localFile;  // what is sent: the schedule's HTML page, else its data file
    // What of it could not be written whole in this unload ("its Data File", "its HTML
    // Page"): nothing of the schedule is sent. Empty when it was.
    QString notWhole;
};

// The site folder: SiteID without blanks, "default" when nothing remains.
QString SiteFolder(const QString& siteId);
// A name as a folder of the server: without "/", "\" and "..".
QString FolderName(const QString& name);
// The request time-out: FTPTimeout rounded to whole seconds (a half to the even
// neighbour); 30 s when that gives 0 or less.
int RequestTimeoutSeconds(double ftpTimeout);

// Sets the link to the socket and clears CommsAbort.
void InitFTPSession();

// The upload through the transfer control. True when every folder and file reached the
// server ("Data Sent to FTP Server"); false after a reported failure or a stop.
bool UploadToFTP(platform::Inet& inet, const FtpTarget& target, const std::vector<FtpSchedule>& schedules);

// The run's side: the current logger's files of this unload, through the start-up
// window's transfer control, with the server from the options. The site name used is
// kept in SiteID for the rest of the run, so the e-mails name the folder the data went to.
FtpTarget CurrentTarget();
std::vector<FtpSchedule> CurrentSchedules();
bool SendUnloadToFTP();

}  // namespace modFTP
