/*
 * A small set-up dialog made of a label, an editable language box and an Ok button, centred on the
 * primary screen. Form_Load turns on the language file and offers English. Each change to the
 * box's text writes modOptions::Language at once. Closing by Ok, the close box or Escape writes
 * the current text again.
 */
#include "options/panel/frmLanguage.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include "library/modOptions.h"
#include "options/panel/PanelWindows.h"

frmLanguage::frmLanguage() : QDialog(nullptr, panel::kFixedToolWindow) {
    setObjectName(QStringLiteral("frmLanguage"));
    setWindowTitle(QStringLiteral(" KoHaul Setup"));
    setAttribute(Qt::WA_DeleteOnClose);

    lblLanguage = new QLabel(QStringLiteral("Select a Language"), this);
    lblLanguage->setObjectName(QStringLiteral("lblLanguage"));
    platform::ShowsPlainText(lblLanguage);
    cbxLanguage = new QComboBox(this);
    cbxLanguage->setObjectName(QStringLiteral("cbxLanguage"));
    // Editable, so a language name not in the list can be typed.
    cbxLanguage->setEditable(true);
    cmdLanguage = new QPushButton(QStringLiteral("Ok"), this);
    cmdLanguage->setObjectName(QStringLiteral("cmdLanguage"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblLanguage);
    layout->addWidget(cbxLanguage);
    layout->addWidget(cmdLanguage, 0, Qt::AlignHCenter);
    // The window takes the size its layout asks for, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Typed text and a chosen entry alike change the language at once.
    connect(cbxLanguage, &QComboBox::editTextChanged, this, [this] { cbxLanguage_Change(); });
    connect(cmdLanguage, &QPushButton::clicked, this, [this] { cmdLanguage_Click(); });
    // Escape ends a dialog without a close event: it is a closing all the same.
    connect(this, &QDialog::finished, this, [this] { Form_Unload(); });
    // Filled before adjustSize, so the size allows for the entry.
    Form_Load();

    adjustSize();
    // Without a primary screen the window stays where the system put it.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect place = frameGeometry();
        place.moveCenter(screen->availableGeometry().center());
        move(place.topLeft());
    }
    platform::KeepOnScreen(*this);
}

void frmLanguage::Form_Load() {
    // Set on every opening, whatever language is then chosen.
    modOptions::UseLangFile = true;
    cbxLanguage->addItem(QStringLiteral("English"));
    // Even if nothing is touched, closing still writes "English" as the language.
    cbxLanguage->setCurrentIndex(0);
}

void frmLanguage::cbxLanguage_Change() {
    modOptions::Language = cbxLanguage->currentText();
}

void frmLanguage::cmdLanguage_Click() {
    close();
}

void frmLanguage::Form_Unload() {
    modOptions::Language = cbxLanguage->currentText();
}

void frmLanguage::closeEvent(QCloseEvent* event) {
    Form_Unload();
    event->accept();
}
