#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include "platform/Form.h"

class QCloseEvent;

// The small set-up dialog that switches the control panel to the language table and
// names the language file. It changes the two option globals only: the choice is
// written with the options and takes effect at the next start.
class frmLanguage : public QDialog, public platform::Form<frmLanguage> {
    Q_OBJECT
public:
    frmLanguage();

    QLabel* lblLanguage;
    QComboBox* cbxLanguage;
    QPushButton* cmdLanguage;

    void cbxLanguage_Change();
    void cmdLanguage_Click();
    void Form_Unload();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Load();
};
