#pragma once

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "platform/Form.h"
#include "platform/WindowFit.h"

class QCloseEvent;
class QKeyEvent;
class QResizeEvent;

// The job chooser: when no job runs in a job-based logger, the user picks the job whose
// data is unloaded. Shown without being modal; the data details wait while it is
// visible and take frmSmart::ChosenJob when it has gone (empty after Cancel or the close
// box). Unloaded after each use, so its list starts empty.
class frmJob : public QWidget, public platform::Form<frmJob> {
    Q_OBJECT
public:
    frmJob();

    // The designed sizes are the smallest the controls get.
    platform::Floored<QComboBox> cbxJobs;
    platform::Floored<QLabel> lblJob;
    platform::Floored<QPushButton> cmdOk;
    platform::Floored<QPushButton> cmdCancel;
    QLabel Image1;

    void Form_Load();
    void Form_Resize();
    void cmdOk_Click();
    void cmdCancel_Click();

    // Where boxes are logged instead of shown (KOHAUL_DIALOG_LOG), or no one could choose
    // (no screen: then into kohaul.log), the chooser is logged too and answered with its
    // default button, Ok, once events run.
    void AnswerWhereLogged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
