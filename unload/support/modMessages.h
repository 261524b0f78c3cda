#pragma once

#include <QString>

// The unload utility's one message routine: the status line on the unload window's
// caption, a pause, a box when the kind and ShowMessages allow it, and the English text
// in kohaul.log. Where no one could see a box (no screen), none is shown, and a critical
// message also goes to standard error. No message is built with a password in it; as a safety net for text a
// logger or a server echoed, stored passwords read "****" in the caption, a box and the
// log's message text.
namespace modMessages {

extern QString AppTitle;   // "veloMiner KoHaul"; boxes are titled " " & AppTitle
extern bool ErrorShown;    // a critical message was shown; the run clears it per logger
extern bool SmartVisible;  // the unload window is loaded (set when it loads, never cleared)
// A log line could not be written and that was reported; the run clears it, so a log
// that cannot be written is reported once per run.
extern bool LogFailureReported;

// Every flag back as the program starts.
void Reset();

enum Kind { kCritical = 0, kStatusOnly = 1, kInformation = 2 };

// Kind 0: critical box, sets ErrorShown; 1: status line and log only; 2: information
// box. An empty box text repeats the message text.
void ShowMessage(const QString& english, const QString& language, const QString& englishBox,
                 const QString& languageBox, int kind);

// "-> " & text on the unload window's caption, then a 500 ms pause unless a port search
// runs. Nothing at all (no pause) while the window is not loaded.
void ShowStatus(const QString& text);

// One line and CR LF appended to AppPath & "kohaul.log" (only with SaveLogFile). A log
// longer than LogFileSize KiB is first moved over kohaul.log.bak. Passwords are hidden
// only after the line's date-and-time stamp and its ": ".
void AppendToLogFile(const QString& line);

// A line for kohaul.log written before the options are read, so whether the log is kept
// and its size limit are not known yet: the date and time, ": " and the text, appended.
void LogBeforeOptions(const QString& text);

// Where no one watches the run (platform::Dialogs::Unattended), the English text of a
// status message that says a logger was not unloaded or delivered whole goes to standard
// error as well, as a critical message does.
void TellIfUnattended(const QString& english);

// Where no one watches the run (platform::Dialogs::Unattended), a program that ends with a
// code other than 0 and has said nothing on standard error says there what the log said
// last, so that whoever reads a scheduled job's output learns why.
void TellEndIfUntold(int code);

// Reports a broken internal condition and ends the program.
void AssertFailure(const QString& text);

// The date and time as a log line starts with.
QString LogTimeText();

// The text with every stored password (logger, e-mail, FTP) of at least 4 characters
// replaced by "****" where it stands as a whole token: bounded by the text's ends or by a
// character that is neither a letter nor a digit, so "Com 1" and "19600" stay whole.
QString HideSecrets(QString text);

}  // namespace modMessages
