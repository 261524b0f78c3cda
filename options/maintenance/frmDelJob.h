#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QStringList>

#include "platform/Form.h"

class QCloseEvent;
class QShowEvent;

// The job chooser of a job-based logger: its jobs and the entry that stands for all of
// them, Delete and Cancel. Modeless; the deletion waits until it is hidden and reads
// modMaintenanceState::JobDeleteConfirmed and JobToDelete. Its close box and Escape
// count as Cancel.
class frmDelJob : public QDialog, public platform::Form<frmDelJob> {
    Q_OBJECT
public:
    frmDelJob();
    ~frmDelJob() override;

    QLabel* Image1;  // the warning symbol
    QLabel* lblDeljob;
    QComboBox* cbxJobs;
    QPushButton* cmdYes;  // "Delete"
    QPushButton* cmdNo;   // "Cancel"

    // The entries to choose from, in order. The first is chosen unless it stands for all
    // jobs: deleting everything is never the choice the chooser makes for the user.
    void ShowJobs(const QStringList& entries);

    void Form_Resize();
    void cmdYes_Click();
    void cmdNo_Click();
    void Form_Unload();

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Load();
    // As large as designed, or as its texts need.
    void fitWindow();
};
