#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "platform/Form.h"

class QCloseEvent;

// The e-mail list editor of one logger (modEmailList::ListOwner): a chooser of the schedule
// ("All Schedules" or one of the logger's schedules), that schedule's description and its
// addresses one per line, Clear All and Ok. It works on modEmailList's tables, read from
// the logger's list file as it opens; only Ok writes the file, and the close box discards
// every change. Modal; the logger's settings window is disabled while it is open.
class frmUnloadLists : public QDialog, public platform::Form<frmUnloadLists> {
    Q_OBJECT
public:
    frmUnloadLists();
    ~frmUnloadLists() override;

    QComboBox* cbxSchedules;
    QPushButton* cmdDeleteAllEmails;
    QLabel* lblDescription;
    QLineEdit* txtDescription;
    QLabel* lblEmailAddresses;
    QPlainTextEdit* txtList;
    QPushButton* cmdOk;

    // What the address box lets the user type: the characters of an address and the line
    // breaks between addresses.
    static QString AllowedListChars();

    void cbxSchedules_Click();
    void cmdDeleteAllEmails_Click();
    void cmdOk_Click();
    void Form_Unload();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    void ShowScheduleAddresses(int index);
    // Tells of the addresses the list holds past those a schedule shows: kept, not shown.
    void TellKeptAddresses() const;
    // Stores the boxes under ShownSchedule; false when refused (the user has been told why,
    // and the boxes keep the text).
    bool StoreShownSchedule();

    int owner_ = 0;              // the logger whose list is edited
    bool ListLoading = true;     // until the first schedule is shown, a selection stores nothing
    int ShownSchedule = 0;       // the schedule index the boxes show
    bool ListFormReady = false;  // opened and not yet closed: focus and caret may move
};

// Opens the e-mail list editor on the list of the logger in the slot (1 to 50), modal and
// without an owner window, and returns when it has closed: what the logger window's
// e-mail list button does. An editor still loaded is unloaded first.
void EditEmailList(int slot);
// The first half of EditEmailList: the globals set for the slot and the editor loaded
// (the list read, the logger window disabled), not yet shown.
frmUnloadLists& LoadEmailListEditor(int slot);
