#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QPalette>
#include <QRadioButton>
#include <QString>

#include "library/OptionValues.h"
#include "options/panel/PanelWindows.h"

// What the files of the options window share: its sizes, the characters its boxes
// accept and the filter that keeps them. For those files only; no header includes it.

namespace optionswindow {

// The window's sizes are given in twips.
using panel::kTwipsPerPixel;
using panel::Pixels;

// This program's version and release date, as the About page and its caption give them.
inline const QString kVersion = QStringLiteral("2.37");
inline const QString kReleased = QStringLiteral("05/05/08");
// The maker of the loggers and where to reach them, as the About page names them.
inline const QString kMaker = QStringLiteral("Example Instruments");
inline const QString kWebAddress = QStringLiteral("https://example.org/velominer");
inline const QString kEmailAddress = QStringLiteral("support@example.org");

// What the boxes take, as kohaul and kohaul-config take the same options.
using optionvalues::kFolderCharset;
using optionvalues::kFtpServerCharset;
using optionvalues::kPortCharset;
using optionvalues::kServerCharset;
using optionvalues::kSizeCharset;

// The characters of the text that occur in the allowed set, in their order.
inline QString KeepAllowed(const QString& text, const QString& allowed) {
    QString kept;
    for (const QChar c : text)
        if (allowed.contains(c)) kept += c;
    return kept;
}

// Keeps only the allowed characters of the box: a text the program set may hold others
// (typed text cannot). Returns true when the text had to change; the box's change handler
// has then run on the kept text.
inline bool KeepAllowedIn(QLineEdit* box, const QString& allowed) {
    const QString kept = KeepAllowed(box->text(), allowed);
    if (kept == box->text()) return false;
    box->setText(kept);
    box->setCursorPosition(static_cast<int>(kept.size()));
    return true;
}

// A text box that can be typed in has the window colour, one that cannot the button colour.
inline void SetBoxEnabled(QLineEdit* box, bool on) {
    box->setEnabled(on);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, QApplication::palette().color(on ? QPalette::Base : QPalette::Button));
    box->setPalette(palette);
}

// An option button unselected by code: a group of them may be left with none selected.
inline void Unselect(QRadioButton* option) {
    option->setAutoExclusive(false);
    option->setChecked(false);
    option->setAutoExclusive(true);
}

}  // namespace optionswindow
