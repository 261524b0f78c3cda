#pragma once

#include <QWidget>

#include "platform/Form.h"

// The terminal window: open while a technician talks to a logger by hand.
class frmTerminal : public QWidget, public platform::Form<frmTerminal> {
    Q_OBJECT
public:
    frmTerminal();
    ~frmTerminal() override;
};
