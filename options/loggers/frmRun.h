#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

// What the after-unload dialogue edits for the current logger.
enum class RunAfter { Program, Command };

// The after-unload dialogue of the current logger: the program kohaul starts after the
// logger's deliveries, or the logger command line it sends after the unload. Program: the
// box is read-only, "Edit" chooses the program (stored at once, as an absolute path to an
// existing program; Cancel removes it) and the button then closes with "Ok". Command: the
// box is typed in and "Ok" stores it as one line; the close box stores nothing. Modal.
class frmRun : public QDialog {
    Q_OBJECT
public:
    explicit frmRun(QWidget* owner = nullptr);
    ~frmRun() override;

    // Set by the logger window's button before the dialogue opens.
    static RunAfter RunAfterMode;
    static void Reset();

    QLineEdit* txtRun;
    QPushButton* cmdEdit;

    void cmdEdit_Click();

private:
    void Form_Load();
    void chooseProgram();
    // False when the command cannot be stored (the user has been told).
    bool storeCommand();
    void showButtonOk();
    // As large as designed, or as its captions need.
    void fitWindow();

    enum class ButtonState { Edit, Ok };
    ButtonState RunButtonState = ButtonState::Edit;
};
