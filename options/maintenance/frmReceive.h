#pragma once

#include <QTextEdit>
#include <QWidget>

#include "platform/Form.h"

// The terminal's receive pane.
class frmReceive : public QWidget, public platform::Form<frmReceive> {
    Q_OBJECT
public:
    frmReceive();
    QTextEdit* txtReceive;
    // Shows the whole terminal text, with the caret at its end.
    void setReceivedText(const QString& text);
    void txtReceive_Change();
};
