#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QWidget>

#include "platform/Form.h"

// The options window: the logger list and the port list, and the buttons that are
// locked while an operation runs.
class frmOptions : public QWidget, public platform::Form<frmOptions> {
    Q_OBJECT
public:
    frmOptions();
    ~frmOptions() override;

    // STAND-IN of the start-up branch until the options window's own opening lands: take
    // the options branch's Load() and loadRan() in place of these.
    // Loads the window and runs its opening once.
    static frmOptions& Load();
    // The opening has run.
    bool loadRan() const { return loadRan_; }

    QComboBox* cbxUnload_VeloMiners;  // one entry per configured logger, slot order
    QComboBox* cbxUnload_Ports;
    QPushButton* cmdUnload_FindVelominers;
    QPushButton* cmdUnload_Add;
    QPushButton* cmdUnload_View;
    QPushButton* cmdUnload_Delete;
    QPushButton* cmdUnload_Unload;
    QPushButton* cmdTerminal;
    QCheckBox* chkUnload_FindPorts;
    QPushButton* cmdSMTPTestLogin;
    QPushButton* cmdFTPTestLogin;
    QPushButton* cmdApply;
    QPushButton* cmdCancel;
    QPushButton* cmdOk;

    // Selects a logger list entry (-1: none). Every selection made by code runs the
    // list's click handler, even when the index does not change.
    void setVeloMinerListIndex(int index);
    void cbxUnload_VeloMiners_Click();

private:
    bool loadRan_ = false;  // stand-in (see Load)
};
