#pragma once

#include <QString>
#include <QWidget>

#include "library/Links.h"
#include "library/TerminalText.h"
#include "platform/Form.h"
#include "platform/HiddenTextBox.h"
#include "platform/MSComm.h"
#include "platform/Winsock.h"

// The control panel's start-up window: loaded, never shown. It owns the link controls
// and the two hidden texts every received character goes into.
class frmTaskbar : public QWidget, public platform::Form<frmTaskbar> {
    Q_OBJECT
public:
    frmTaskbar();
    ~frmTaskbar() override;

    platform::MSComm MSComm1;
    platform::WinsockArray Winsock1;
    platform::HiddenTextBox txtCharacterWindow;  // the reply buffer
    TerminalText txtTerminal;                    // what the terminal window shows

    static constexpr qsizetype kReplyBufferLimit = 65500;

    void MSComm1_OnComm();
    void ReadComPort();
    void ProcessReceivedData(links::Connection source);
    void Winsock1_DataArrival(int index, qint64 bytesTotal);
    void Winsock1_Connect(int index);
    void Winsock1_Close(int index);
    void Winsock1_Error(int index, int number, const QString& description);
    void txtCharacterWindow_Change();
    // Received text reaches the terminal's receive pane: it is open and no connection
    // for it, no port search and no connection test runs.
    static bool TerminalMirrorOn();

    // The desktop session ends while the program runs: the logger link is left quiet.
    // Serial receive events stop, the logger gets a last quit line between two pauses,
    // and the current socket element is closed. The serial port stays open and no
    // settings file is written. The program's own ends never run this.
    void Form_Unload();
};

// Texts of the link that the receive events share with the TCP link.
namespace modReceive {
extern QString SocketRxData;  // what the last socket data event fetched
extern QString RxChunk;       // the chunk being handled
extern bool TcpConnected;     // the socket link is up
extern int RThresholdValue;   // serial receive threshold restored after each drain
// Every variable of the module back to its start value.
void Reset();

}  // namespace modReceive
