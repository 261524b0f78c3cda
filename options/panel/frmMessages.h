#pragma once

#include <QProgressBar>
#include <QWidget>

#include "platform/Form.h"

// The small always-on-top window whose caption is the status line.
class frmMessages : public QWidget, public platform::Form<frmMessages> {
    Q_OBJECT
public:
    frmMessages();
    ~frmMessages() override;

    QProgressBar* pbMessages;
};
