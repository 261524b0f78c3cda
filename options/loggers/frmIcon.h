#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QString>

// The kind of desktop icon chosen in the icon dialogue.
enum class IconKind { None, Data, Command };

// The icon dialogue " Create Icon": the icon's name, and its kind: an unload of the logger
// ("Unload / Program") or logger commands sent by the control panel ("Send Command(s) ->"),
// with the terminal kept open when "Show Terminal" is ticked. Modal; what it chose is in
// its results below, which each opening resets.
class frmIcon : public QDialog {
    Q_OBJECT
public:
    explicit frmIcon(QWidget* owner = nullptr);
    ~frmIcon() override;

    // The dialogue's results, read by the logger window's icon button.
    static IconKind IconType;
    static QString IconName;            // empty: the button makes up the name
    static QString IconCommands;        // the command box when Ok was pressed
    static QString IconTerminalSuffix;  // "%" while "Show Terminal" is ticked
    static bool IconCancelled;          // until Ok; the close box leaves it set
    // The results as a fresh program has them.
    static void Reset();

    QLabel* lblName;
    QLineEdit* txtName;
    QGroupBox* fraIconType;
    QRadioButton* optCommand;
    QRadioButton* optUnload;
    QLineEdit* txtCommand;
    QCheckBox* chkTerminal;
    QPushButton* cmdOk;

    void optCommand_Click();
    void optUnload_Click();
    void chkTerminal_Click();
    void txtCommand_Change();
    void txtName_Change();
    void cmdOk_Click();

private:
    void Form_Load();
    // The command box usable (window colour) or not (button face), with "Show Terminal".
    void enableCommandBox(bool enabled);
};
