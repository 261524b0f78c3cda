#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <array>

#include "library/modVeloMinerSettings.h"

// The settings window of one logger; one window per slot, the slot in its Tag. Holds
// the schedule grids of both series (job-based: A to K and X; older: A to D and X), the
// description and the delivery boxes that a save takes into the logger's record.
class frmVeloMiners : public QWidget {
    Q_OBJECT
public:
    explicit frmVeloMiners(int slot);
    ~frmVeloMiners() override;

    int Tag;  // the slot

    // Job-based series: chkVX422A .. chkVX422K and chkVX422X, then the rows' arrays.
    std::array<QCheckBox*, 12> chkVX422{};
    QCheckBox *chkVX422A, *chkVX422B, *chkVX422C, *chkVX422D, *chkVX422E, *chkVX422F, *chkVX422G, *chkVX422H,
        *chkVX422I, *chkVX422J, *chkVX422K, *chkVX422X;
    std::array<QCheckBox*, 12> chkVX422Ulast{};
    std::array<QCheckBox*, 12> chkVX422CSV{};
    std::array<QCheckBox*, 12> chkVX422HTML{};
    std::array<QLineEdit*, 12> txtVX422{};  // rows kept in the HTML page

    // Older series: chkVX722A .. chkVX722D and chkVX722X.
    std::array<QCheckBox*, 5> chkVX722{};
    QCheckBox *chkVX722A, *chkVX722B, *chkVX722C, *chkVX722D, *chkVX722X;
    std::array<QCheckBox*, 5> chkVX722Ulast{};
    std::array<QCheckBox*, 5> chkVX722CSV{};
    std::array<QCheckBox*, 5> chkVX722HTML{};
    std::array<QLineEdit*, 5> txtVX722{};

    QLineEdit* txtDescription;
    QCheckBox* chkSendUnloadToDisk;
    QCheckBox* chkSendUnloadViaEmail;
    QCheckBox* chkSendUnloadViaFTP;

    QPushButton* cmdOk;
    QPushButton* cmdCancel;
    QPushButton* cmdProgram;
    QPushButton* cmdProgramClear;
    QPushButton* cmdCard;
    QPushButton* cmdCardClear;
    QPushButton* cmdFlash;
    QPushButton* cmdFlashClear;

    // The values a save takes, and the way to put them back into the controls.
    modVeloMinerSettings::VeloMinerFormValues formValues() const;
    void setFormValues(const modVeloMinerSettings::VeloMinerFormValues& values);
};

// The settings window of each slot (1 to 50); empty for a slot without one.
extern modVeloMinerSettings::PerSlot<QPointer<frmVeloMiners>> VeloMinerForms;

// Unloads the settings window of a slot (1 to 50) that is freed or given another logger,
// so that no later save takes the old logger's values from it.
void UnloadVeloMinerForm(int slot);
// Deletes every settings window at once, as a fresh program has none.
void UnloadVeloMinerForms();
