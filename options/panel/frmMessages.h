#pragma once

#include <QProgressBar>
#include <QWidget>

#include "platform/Form.h"

class QCloseEvent;

// The small always-on-top window whose caption is the status line and whose bar shows
// how far a long operation has come. Loading it locks the options window's controls;
// closing it ends the program.
class frmMessages : public QWidget, public platform::Form<frmMessages> {
    Q_OBJECT
public:
    frmMessages();
    ~frmMessages() override;

    QProgressBar* pbMessages;

    // The bar's value and maximum. A value is kept as it is set, also above the maximum.
    int progressValue() const { return value_; }
    int progressMaximum() const { return maximum_; }
    void setProgressValue(int value);
    void setProgressMaximum(int maximum);

    // The window is closed: the settings are written and the program ends.
    void Form_Unload();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void updateBar();

    int value_ = 0;
    int maximum_ = 100;
};
