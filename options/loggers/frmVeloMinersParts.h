#pragma once

#include <QString>

#include "library/modMessages.h"
#include "library/modVeloMinerSettings.h"
#include "options/panel/frmOptions.h"

// What the files of the logger settings window share: the giving back of the options
// window. For those files only.
namespace loggerwindow {

// The last visible logger window has gone: the options window and its controls are
// usable again. A load operation still running holds them (its buttons would move the
// logger or the link under it); its end gives them back.
inline void GiveBackOptionsWindow() {
    if (!frmOptions::isLoaded() || modVeloMinerSettings::HeldVeloMiner != 0) return;
    modMessages::EnableOptionsControls();
    frmOptions& options = frmOptions::instance();
    options.setEnabled(true);
    options.cmdOk->setFocus();
}

}  // namespace loggerwindow
