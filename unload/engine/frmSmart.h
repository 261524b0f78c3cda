#pragma once

#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include "platform/Form.h"

// The unload window: a small strip whose caption is the status line, with the Unload
// button and the progress bar. The run over the loggers lives here.
class frmSmart : public QWidget, public platform::Form<frmSmart> {
    Q_OBJECT
public:
    frmSmart();
    ~frmSmart() override;

    QProgressBar pbStatus;
    QPushButton cmdUnload;

    // The status line.
    void ShowStatusText(const QString& text);
    // Keeps the window above all others, or lets it go back among them.
    void SetTopmost(bool on);
};
