#pragma once

#include <QPoint>
#include <QProgressBar>
#include <QWidget>

#include "platform/Form.h"

class QCloseEvent;

// The small always-on-top window whose caption is the status line and whose bar shows
// how far a long operation has come. It is loaded on first use and its opening runs
// then, once: loading it locks the options window's controls. Closing it ends the
// program.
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

    // The window is closed: its position and the settings are written and the program
    // ends (tests see it return).
    void Form_Unload();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The opening: the options controls locked, on top, placed, the bar emptied.
    void Form_Load();
    void updateBar();

    int value_ = 0;
    int maximum_ = 100;
    // Where the opening placed the window, in twips and in pixels: a window that was
    // not moved keeps its twips exactly.
    int placedTopTwips_ = 0;
    int placedLeftTwips_ = 0;
    QPoint placedAt_;
};
