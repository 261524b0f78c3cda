#pragma once

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>
#include <array>
#include <optional>

#include "library/modVeloMinerSettings.h"

class QCloseEvent;
class QKeyEvent;
class QShowEvent;

// The settings window of one logger; one window per slot, the slot in its Tag. Three
// pages: the logger's details with its specification sheet, the loading of programs, and
// the unload options (the schedule grid of its series, the description, the save folder,
// the database, e-mail and FTP choices). Its opening fills it from the logger's tables;
// OK and Apply take it into the logger's record, Cancel and the close box drop it.
class frmVeloMiners : public QWidget {
    Q_OBJECT
public:
    explicit frmVeloMiners(int slot);
    ~frmVeloMiners() override;

    int Tag;  // the slot

    // The tab strip; its pages are the three frames.
    QTabWidget* tsVelominers;
    QFrame* fraDescription;
    QFrame* fraLoadOptions;
    QFrame* fraUnloadOptions;

    // Page 1: the logger.
    QGroupBox* fraVeloMiner;  // "veloMiner " and the model
    QPushButton* cmdSetCom;
    QPushButton* cmdCreateIcon;
    QPushButton* cmdUpgradeFirmware;  // never shown

    // Page 2: programs for the logger, its memory card and its flash memory.
    QGroupBox* fraProgram;
    QPushButton* cmdProgram;
    QPushButton* cmdProgramClear;
    QLabel* lblProgram;
    QGroupBox* fraCard;
    QPushButton* cmdCard;
    QPushButton* cmdCardClear;
    QLabel* lblCard;
    QGroupBox* fraFlash;
    QPushButton* cmdFlash;
    QPushButton* cmdFlashClear;
    QLabel* lblFlash;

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
    // boxes, which must exist before wireScheduleGrids() wires the rules.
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
    // The model picture of the details page, hidden until a model's picture is shown.
    QLabel* imgVeloMiners;
    // Shows the picture of the model text's family; hides it for a model without one.
    void ShowModelPicture(const QString& model);

    // Page 3: the unload options besides the grid.
    QLabel* lblUnloadDescription;
    QLineEdit* txtDescription;  // at most 32 characters
    QGroupBox* fraUnload_File;
    QCheckBox* chkSendUnloadToDisk;
    QPushButton* cmdEditDiskList;
    QLineEdit* txtSaveFolder;  // read-only: its button chooses the folder
    QGroupBox* fraMdb;
    QCheckBox* chkMdb;
    QPushButton* cmdEditMDB;
    QGroupBox* fraUnload_Email;
    QCheckBox* chkSendUnloadViaEmail;
    QPushButton* cmdEditEmailList;
    QGroupBox* fraUnload_FTP;
    QCheckBox* chkSendUnloadViaFTP;
    QPushButton* cmdVeloMinersUnload;
    QPushButton* cmdRun;
    QPushButton* cmdCommand;

    QPushButton* cmdOk;
    QPushButton* cmdCancel;
    QPushButton* cmdApply;

    // Writes the sheet's lines for the model (all but lblModel) and sets the flash buttons.
    void ShowModelSpecifications(QString& model);

    // The opening, for the slot in the Tag: binds the window to its logger, locks the
    // options window, fills every control from the slot's tables, sizes and places the
    // window, turns to the page last shown, and takes the captions from the language table.
    void Form_Load();
    // The captions and fonts of the window's controls from the language table.
    void ApplyLanguage();
    // The page of the clicked tab; the logger's window opens on it next time.
    void tsVelominers_Click();
    // Apply takes the window into the logger's record and rereads found.ini; OK does the
    // same and closes. Neither stores a text the record cannot hold: the user is told.
    void cmdApply_Click();
    void cmdOk_Click();
    // The manual setup window, modal over this one, changes this logger's link.
    void cmdSetCom_Click();
    // Closes the window without taking its controls into the record.
    void cmdCancel_Click();
    void txtSaveFolder_Change();
    // The first showing: the filling's edits are no pending change.
    void Form_Resize();
    // Every way the window closes: the database switch kept, the settings files written,
    // the program ended when a command line opened it, the options window given back by
    // the last visible logger window.
    void Form_Unload();

    // Load buttons (frmVeloMinersLoad.cpp): each makes this window's logger the current one,
    // locks the window's load, OK and Cancel buttons for the time of the operation and gives
    // them back after it, whatever its outcome.
    void cmdProgram_Click();
    void cmdProgramClear_Click();
    void cmdCard_Click();
    void cmdCardClear_Click();
    void cmdFlash_Click();
    void cmdFlashClear_Click();

    // Unload, folder, list, icon and after-unload buttons (frmVeloMinersButtons.cpp).
    void cmdVeloMinersUnload_Click();
    void cmdEditDiskList_Click();
    void cmdEditEmailList_Click();
    void cmdCreateIcon_Click();
    void cmdRun_Click();
    void cmdCommand_Click();
    // The database table names dialogue (frmEditMDB.cpp).
    void cmdEditMDB_Click();

    // The picture, schedule grid and labels of a known model, from the slot's model and serial.
    void SetUpForKnownModel(bool jobSeries);

    // As large as the layout's size, or larger where the controls of any page need more room.
    void fitToControls();

    // The values a save takes, and the way to put them back into the controls.
    modVeloMinerSettings::VeloMinerFormValues formValues() const;
    void setFormValues(const modVeloMinerSettings::VeloMinerFormValues& values);

    // Holds the six load buttons while the terminal holds the link.
    void HoldLoadFrames(bool held);
    // The flash buttons may be offered: the model sheet greys them for a logger without
    // flash, and giving the buttons back after an operation keeps that.
    bool FlashOffered() const { return flashOffered_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Escape is Cancel.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Build the two grids and the sheet; their owners' files.
    void buildScheduleGrids();
    void buildSpecificationSheet();
    // Connects the grids' rules, once every control they act on exists.
    void wireScheduleGrids();

    // The pages and the buttons under them.
    void buildDetailsPage();
    void buildLoadPage();
    void buildUnloadPage();
    void connectHandlers();

    // The filling from the slot's tables, in the order the opening runs them.
    void fillDatabaseBox();
    void fillScheduleGrid();
    void fillOutputBoxes();
    void greyUnavailableDelivery();
    void lockGridRows();
    void fillSaveFolder();
    void clearForNewLogger();
    void fillDescription();
    void setPageCaptions();
    void placeWindow();
    void showLastPage();
    // The logger's name in prompts and messages; null for a slot without a link.
    QString veloMinerLabel() const;
    // VeloMinerLabel names this window's logger.
    void setVeloMinerLabel();
    void setCardPage();

    // What Apply and OK store: the window's settings into the logger's record and
    // found.ini, then the options window's list of loggers rebuilt from it. False when
    // nothing was stored (a text the record cannot hold, or found.ini not written): the
    // user has been told.
    bool saveSettings();
    // The window goes away through its closing, once.
    void unloadWindow();

    bool shownOnce_ = false;
    bool unloading_ = false;
    bool flashOffered_ = true;

    friend void UnloadVeloMinerForm(int slot);
};

// The settings window of each slot (1 to 50); empty for a slot without one.
extern modVeloMinerSettings::PerSlot<QPointer<frmVeloMiners>> VeloMinerForms;

// The slot's settings window as the options window's View button opens it: a new window
// whose opening fills it from the slot's tables, captioned by the logger's link, with the
// grid, picture and labels of its model, placed a little below the options window and
// shown. `found`: the windows of a search, captioned with the identified model and laid
// in a cascade. The window may already be closed again when this returns.
QPointer<frmVeloMiners> ShowVeloMinerForm(int slot, bool found = false);
// The same window loaded and set up but not shown (a program sent from the command line).
QPointer<frmVeloMiners> LoadVeloMinerForm(int slot, bool found = false);

// The model's key: its first four characters for a four-character model or an older
// model of that length with its series after it, else its first five.
QString ModelKey(const QString& model);
// Whether a model key names a job-based model; nothing for a key of no known model.
std::optional<bool> ModelKeyIsJobSeries(const QString& key);

// Unloads the settings window of a slot (1 to 50) that is freed or given another logger,
// so that no later save takes the old logger's values from it.
void UnloadVeloMinerForm(int slot);
// Deletes every settings window at once, as a fresh program has none.
void UnloadVeloMinerForms();
