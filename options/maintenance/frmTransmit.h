#pragma once

#include <QWidget>

#include "options/maintenance/TerminalBox.h"
#include "platform/Form.h"

// The terminal's send pane: the technician types logger commands. Enter sends from the
// start of the caret's line to the end of the box, Alt+A sends the whole box, Alt+C empties
// it; Shift+Enter only breaks the line.
class frmTransmit : public QWidget, public platform::Form<frmTransmit> {
    Q_OBJECT
public:
    frmTransmit();
    TerminalBox* txtTransmit;

    // The box's text with its lines separated by CR LF, and the caret as a count of the
    // characters of that text before it.
    QString BoxText() const;
    qsizetype BoxCaret() const;

private:
    bool txtTransmit_KeyDown(QKeyEvent* event);
    void txtTransmit_DblClick();
    void SendCaretLine();
    void SendWholeText();
    void setBoxCaret(qsizetype caret);
};
