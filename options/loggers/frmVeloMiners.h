#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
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

    // Schedule and output grid (frmVeloMinersGrid.cpp): the two frames captioned
    // "Schedules" with their column headers; the opener shows the one of the model.
    QGroupBox* fraVX422Schedules;
    QGroupBox* fraVX722Schedules;
    QLabel *lblULAST4, *lblCSV4, *lblHTML4, *lblRecords4;
    QLabel *lblUlast7, *lblCSV7, *lblHTML7, *lblRecords7;
    // The page's rules run on every change of its controls, a change made by code
    // included, and only when the value really changes. These are their event procedures.
    // They also act on chkMdb, cmdEditMDB, cmdApply, txtDescription and the e-mail and FTP
    // boxes, which must exist before buildScheduleGrids() wires the rules.
    void fraVX422Schedules_Click();
    void fraVX722Schedules_Click();
    void lblULAST4_Click();
    void lblCSV4_Click();
    void lblHTML4_Click();
    void lblUlast7_Click();
    void lblCSV7_Click();
    void lblHTML7_Click();
    void chkVX422HTML_Click(int index);
    void chkVX722HTML_Click(int index);
    void chkMdb_Click();
    void txtVX422_Change(int index);
    void txtVX722_Change(int index);
    void txtDescription_Change();
    // Removes from the description what a database or file name cannot take (only letters,
    // digits and "_" stay) and says so; OK and Apply call it before the save.
    void StripInvalidDescriptionChars();
    // Sets the enabling and colours that the rules keep from the values the page holds,
    // changing no value.
    void ShowGridLocks();

private:
    // While set, values change without their rules running (saved values put back).
    bool gridRulesPaused_ = false;

public:
    // Specification sheet (frmVeloMinersSheet.cpp): the frame "Specifications" and its labels.
    QGroupBox* Frame1;
    QLabel *lblHeading, *lblModel, *lblSerialNumber, *lblFirmwareVersion, *lblBootstrapVersion, *lblProcessor,
        *lblMemory, *lblMemoryCard, *lblRS232, *lblEthernet, *lblFTP, *lblUSB, *lblFirmwareMedia,
        *lblAnalogChannels, *lblDigitalChannels, *lblSamplesPerSec, *lblDisplay;

    QLineEdit* txtDescription;
    QCheckBox* chkSendUnloadToDisk;
    QCheckBox* chkSendUnloadViaEmail;
    QCheckBox* chkSendUnloadViaFTP;
    QGroupBox* fraMdb;  // "Database"
    QCheckBox* chkMdb;  // "Save to .mdb"
    QPushButton* cmdEditMDB;

    QPushButton* cmdOk;
    QPushButton* cmdApply;
    QPushButton* cmdCancel;
    QPushButton* cmdProgram;
    QPushButton* cmdProgramClear;
    QPushButton* cmdCard;
    QPushButton* cmdCardClear;
    QPushButton* cmdFlash;
    QPushButton* cmdFlashClear;

    // Writes the sheet's lines for the model (all but lblModel) and sets the flash buttons.
    void ShowModelSpecifications(QString& model);

    // The values a save takes, and the way to put them back into the controls.
    modVeloMinerSettings::VeloMinerFormValues formValues() const;
    void setFormValues(const modVeloMinerSettings::VeloMinerFormValues& values);

private:
    // Build the two grids and the sheet; their owners' files.
    void buildScheduleGrids();
    void buildSpecificationSheet();
};

// The settings window of each slot (1 to 50); empty for a slot without one.
extern modVeloMinerSettings::PerSlot<QPointer<frmVeloMiners>> VeloMinerForms;

// Unloads the settings window of a slot (1 to 50) that is freed or given another logger,
// so that no later save takes the old logger's values from it.
void UnloadVeloMinerForm(int slot);
// Deletes every settings window at once, as a fresh program has none.
void UnloadVeloMinerForms();
