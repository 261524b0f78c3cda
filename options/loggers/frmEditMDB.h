#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <array>

#include "platform/Form.h"

// The database table names of the current logger's schedules (its MdbTableNames row): one
// box per schedule of its series, Ok. A name holds only letters, digits and "_", at most
// 32 of them, and no two names the dialogue shows may be the same. Only Ok stores, and
// only names it accepts; the close box leaves the logger's names as they were. Modal.
class frmEditMDB : public QDialog, public platform::Form<frmEditMDB> {
    Q_OBJECT
public:
    frmEditMDB();
    ~frmEditMDB() override;

    static constexpr int kRows = 12;
    static constexpr int kNameLength = 32;

    std::array<QLabel*, kRows> lblSchedule{};
    std::array<QLineEdit*, kRows> txtMDBTableNames{};
    QPushButton* cmdOk;

    // The rows of the logger's series: 12 for the job-based series, 5 for the older one.
    int usedRows() const { return rows_; }

    void cmdOk_Click();

private:
    void Form_Load();
    // Why the names in the boxes cannot be stored (a character no table name holds, or a
    // name twice); empty when they can.
    QString Refusal() const;

    int slot_ = 0;
    int rows_ = 0;
};
