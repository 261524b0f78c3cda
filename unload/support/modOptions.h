#pragma once

#include <QString>
#include <QStringList>

// The options the unload utility reads from options.ini (it never writes that file),
// the unload window's position in smart.ini, its always-on-top state, and the closing of
// everything a run may leave open.
namespace modOptions {

// One global per options.ini key, named like the key; False, 0 or "" until read.
extern bool UseLangFile;
extern QString Language;  // taken only while UseLangFile is already set
extern bool UnloadAll;
extern QString SiteID;
extern bool ShowKoHaulOnStartup;
extern bool RunKoHaulOnStartup;
extern bool ShowDir;
extern bool SaveToDesktop;
extern QString DesktopDir;
extern bool HideKoHaulAfterUnload;
extern bool ExitAfterUnload;
extern bool ShowMessages;
extern bool SaveLogFile;
extern double LogFileSize;  // KiB
extern bool SaveToOneFile;
extern QString SMTPServerName;
extern QString SMTPPort;
extern bool SMTPServerRequiresAuthentication;
extern QString SMTPAuthenticationType;
extern QString SMTPSender;
extern QString SMTPUserName;
extern QString SMTPPassword;  // the password itself; the file holds its protected form
extern double SMTPTimeout;    // seconds
extern QString FTPServername;
extern QString FTPUserName;
extern QString FTPPassword;  // the password itself; the file holds its protected form
extern double FTPTimeout;    // seconds

// The unload window's Top and Left in twips, as the text of a number ("" until known).
extern QString SmartTop;
extern QString SmartLeft;

// Every option back as the program starts, before options.ini is read.
void Reset();

// Reads the options the run uses, then (unless UnloadAll) the command line and the
// logger list. Returns false when the program was ended on the way (options.ini or
// found.ini missing, or a command line handed on to the control panel).
bool ReadAllOptions();

// The keys ReadAllOptions reads, in its order, then the four start-up switches.
QStringList OptionKeys();
// What the key's global holds, as options.ini writes it: "True" or "False", a number's
// decimal text, a text as it is (a password in the clear); "" for another key.
QString OptionValue(const QString& key);

// Looks the key up in options.ini and stores it into the key's global (section
// "Options" only). A missing options.ini, or one that is empty, not text or cannot be
// read, hands over to the control panel and ends the program (the last three with a log
// line that says why): then false is returned and nothing is stored.
bool ReadOption(const QString& section, const QString& key);

// The same lookup in smart.ini for section "Smart" and the keys SmartTop and SmartLeft.
// A smart.ini that stands there and cannot be read is logged, once.
void ReadSmartIni(const QString& section, const QString& key);
extern bool SmartIniRefusalLogged;
// Writes smart.ini whole from SmartTop and SmartLeft; a file that cannot be written stays
// as it was and the user is told, naming it.
void WriteSmartIni();

// The unload window's always-on-top state, while the window is loaded.
void ClearTopmost();
void SetTopmost();

// Closes the open output files, the COM port and the current socket; errors ignored.
void CloseConnections();

}  // namespace modOptions
