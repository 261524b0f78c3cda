#pragma once

#include <QString>
#include <QWidget>

#include "library/Links.h"
#include "platform/Form.h"
#include "platform/HiddenTextBox.h"
#include "platform/Inet.h"
#include "platform/MSComm.h"
#include "platform/Winsock.h"
#include "unload/engine/modReceive.h"

// The unload utility's start-up window: loaded, never shown. Its Load handler is the
// whole start-up of the program. It owns the link controls and the reply buffer, and
// its receive events append every received chunk to that buffer. Nothing here pumps
// events: a data event never runs inside another.
class frmTaskbar : public QWidget, public platform::Form<frmTaskbar> {
    Q_OBJECT
public:
    frmTaskbar();
    ~frmTaskbar() override;

    platform::MSComm MSComm1;
    platform::WinsockArray Winsock1;
    platform::HiddenTextBox txtCharacterWindow;  // the reply buffer
    platform::Inet Inet1;                        // the FTP transfer of the delivery

    static constexpr qsizetype kReplyBufferLimit = 65500;

    // The start-up: the install folder, the options, the logger list and the command
    // line, the start-up switches, the window position and the language file; then the
    // unload window shown and its Unload button pressed as the switches say. A run
    // started here runs to its end inside this call. Returns early where the program
    // ended (or handed over to the control panel).
    void Form_Load();

    void MSComm1_OnComm();
    void ReadComPort();
    // One chunk: into the reply buffer, and during a transfer cut into lines that go to
    // the schedule's files. Never pumps events or shows a box.
    void ProcessReceivedData(links::Connection source);
    // One data line (without its line end) to the schedule's data, HTML and database work
    // files, opened with their headers on the first line; the line goes out with the rest
    // of its chunk and CR LF.
    void WriteUnloadLine(QStringView line);
    // After the transfer's wait: the older-series record held back goes to the files, unless
    // the stream was cut (see modReceive::HeldRecord).
    void WriteHeldRecord();
    // The transfer's time-out starts again; the progress bar and caption move on (older
    // series: by the data points of the chunk; job-based series: a record per line).
    void ShowUnloadProgress(const QString& text);
    void Winsock1_DataArrival(int index, qint64 bytesTotal);
    void Winsock1_Connect(int index);
    void Winsock1_Close(int index);
    void Winsock1_Error(int index, int number, const QString& description);
    void txtCharacterWindow_Change();
};
