#pragma once

#include <QWidget>

#include "platform/Form.h"
#include "platform/HiddenTextBox.h"
#include "platform/MSComm.h"
#include "platform/Winsock.h"

// The unload utility's start-up window: loaded, never shown. It owns the link
// controls and the reply buffer.
class frmTaskbar : public QWidget, public platform::Form<frmTaskbar> {
    Q_OBJECT
public:
    frmTaskbar();
    ~frmTaskbar() override;

    platform::MSComm MSComm1;
    platform::WinsockArray Winsock1;
    platform::HiddenTextBox txtCharacterWindow;  // the reply buffer
};
