#pragma once

#include <QWidget>

#include "options/maintenance/TerminalBox.h"
#include "platform/Form.h"

// The terminal's receive pane: what the logger sends, as it arrives, with about the last
// megabyte kept. A line longer than kDisplayLine is shown broken into lines of that
// length, so each chunk costs the box the same however long the line grows; the terminal
// text keeps it unbroken.
class frmReceive : public QWidget, public platform::Form<frmReceive> {
    Q_OBJECT
public:
    static constexpr int kDisplayLine = 4096;

    frmReceive();
    TerminalBox* txtReceive;

    // The receive path has appended to the terminal text: the pane takes what it has not
    // shown yet once control is back in the event loop, never inside the receive event.
    void ShowReceivedLater();
    // Takes the unshown terminal text now, while the terminal shows received text.
    void ShowReceived();
    // A word of the terminal's own on a line of its own, between what was received: it is
    // shown here only, never put into the received text.
    void ShowNote(const QString& note);

private:
    bool txtReceive_KeyDown(QKeyEvent* event);
    void txtReceive_DblClick();
    void appendShown(QString chunk);
    void dropOldest();
    void clearShown();
    bool showQueued_ = false;
    bool lastWasCr_ = false;   // a line end split between two chunks is one line end
    int shownLineLength_ = 0;  // characters of the box's last line
};
