#pragma once

#include <QString>

#include "library/modMessages.h"
#include "options/panel/frmOptions.h"

// What the files of the logger settings window share: the description's characters and
// the giving back of the options window. For those files only.
namespace loggerwindow {

constexpr int kDescriptionLength = 32;
// A description names the logger's database and its files: letters, digits and "_".
inline const QString kDescriptionCharset =
    QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_");

// Why the description cannot be stored as it stands (pasted text may hold any
// character; typing cannot put one in); empty when it can.
inline QString DescriptionRefusal(const QString& description) {
    QString others;
    for (const QChar c : description)
        if (!kDescriptionCharset.contains(c) && !others.contains(c)) others += c;
    if (others.isEmpty()) return QString();
    return QStringLiteral("The description \"") + description +
           QStringLiteral("\" holds characters a description cannot hold: \"") + others +
           QStringLiteral(
               "\". A description holds only letters, digits and \"_\". Please change it; "
               "nothing was saved.     ");
}

// The last visible logger window has gone: the options window and its controls are
// usable again.
inline void GiveBackOptionsWindow() {
    if (!frmOptions::isLoaded()) return;
    modMessages::EnableOptionsControls();
    frmOptions& options = frmOptions::instance();
    options.setEnabled(true);
    options.cmdOk->setFocus();
}

}  // namespace loggerwindow
