#pragma once

#include <QString>
#include <QStringList>

#include "library/modSettingsFile.h"

// options.ini: the global options of both programs, one "key=value" line each, no
// sections. Each option has a global of the key's name, filled key by key with
// ReadOption and written back whole by WriteOptions. Window positions are in twips.
namespace modOptions {

extern bool UseLangFile;
extern QString Language;
extern QString AvailablePorts;  // free COM ports, each number followed by ","
extern QString ModemTimeout;    // seconds
extern double OptionsTop;
extern double OptionsLeft;
extern double MessagesTop;
extern double MessagesLeft;
extern double veloMinersTop;
extern double veloMinersLeft;
extern QString LastSearch;
extern QString SiteID;
extern bool RunKoHaulOnStartup;
extern bool ShowDir;
extern bool SaveToDesktop;
extern QString DesktopDir;
extern bool SaveToOneFile;
extern bool UnloadAll;
extern bool ShowKoHaulOnStartup;
extern bool HideKoHaulAfterUnload;
extern bool ExitAfterUnload;
extern qint16 LastUveloMiner;
extern bool ShowMessages;
extern bool ShowLoadMessages;
extern bool SaveLogFile;
extern double LogFileSize;
extern bool FindPorts;
extern QString SMTPServerName;
extern QString SMTPPort;
extern bool SMTPServerRequiresAuthentication;
extern QString SMTPAuthenticationType;
extern QString SMTPSender;
extern QString SMTPUserName;
extern QString SMTPPassword;  // the password itself; the file holds its protected form
extern bool SMTPRememberPassword;
extern bool SMTPChecked;     // read when asked for, never written
extern QString SMTPTimeout;  // seconds
extern QString FTPServername;
extern QString FTPUserName;
extern QString FTPPassword;  // the password itself; the file holds its protected form
extern bool FTPChecked;      // read when asked for, never written
extern QString FTPTimeout;   // seconds
extern QString Icons;        // counter behind new logger keys
extern bool LockControls;
extern float TerminalTop;
extern float TerminalLeft;
extern float TerminalWidth;
extern float TerminalHeight;
extern float TransmitHeight1;

// Every variable of the module back to its start value.
void Reset();

// Every option of the module read from options.ini, as the windows read theirs one by one.
void ReadEveryOption();

// Looks the key up in options.ini (the first line whose name before its first "=" is the
// key, any case; the value is what follows that "=") and stores it into the key's global when section
// and key name one. Returns the value. A missing options.ini is created with the
// defaults; that first call returns an empty text and stores nothing.
QString ReadOption(const QString& section, const QString& key);
// The lines of the file ReadOption creates where options.ini is missing.
const QStringList& DefaultOptionsLines();

// Rewrites options.ini from the globals, then found.ini. A password that cannot be stored
// securely is not written: the file keeps its earlier stored form, and the user is told.
// False when a file could not be written (the user is told, naming it).
bool WriteOptions();
// options.ini alone, as WriteOptions writes it: found.ini stays as it stands.
bool WriteOptionsFile();

// Writes a settings file of the control panel whole; false when it could not be written:
// the old file stays as it was and a box names it and says why. A run that does not hold
// the install folder (modPanelState::InstallFolderHeld) writes none.
bool WriteSettingsFile(const QString& path, const QStringList& lines);

// Tells the user that a password could not be stored securely and was not saved.
void ReportPasswordNotSaved();
// A settings file that stands there and could not be read, said in a box: what it is ("The
// options file "), its path, the reason and what the program does instead.
void ReportUnreadable(const QString& what, const QString& path, const QString& reason,
                      const QString& outcome);

// The terminal's size in a new options.ini, in twips.
constexpr int kDefaultTerminalWidth = 6345;
constexpr int kDefaultTerminalHeight = 5880;
constexpr int kDefaultTransmitHeight = 2000;

// The terminal window's geometry; a width or height of 0 takes the default size.
void ReadTerminalSettings();

// Whether the options are enough to e-mail a logger's unload: a server, a sender and a port,
// and where the server wants a log-in a user name and a password. The texts as given (the
// options window's boxes, saved or not).
bool EmailSettingsComplete(const QString& server, const QString& sender, const QString& port, bool logIn,
                           const QString& user, const QString& password);
// Whether the options are enough to upload a logger's unload by FTP: a server, a user name
// and a password.
bool FtpSettingsComplete(const QString& server, const QString& user, const QString& password);

// Whether WriteOptions writes the key: a key of options.ini that is kept (in any letter
// case, as the file is read).
bool IsWrittenOption(const QString& key);
// Why options.ini cannot keep the value as given (a number or a truth where the option holds
// one, "LogFileSize=abc" say, would be read as another value); empty when it can.
QString ValueRefusal(const QString& key, const QString& value);

}  // namespace modOptions
