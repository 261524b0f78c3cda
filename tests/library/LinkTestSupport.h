/*
 * Lets link tests read or replace the taskbar character window's text as a buffer; Buffer writes
 * straight into the stored string through a const_cast.
 */
#pragma once

#include <QString>

#include "library/frmTaskbar.h"
#include "platform/Clock.h"
#include "tests/common/TestEnv.h"
#include "tests/library/PanelStateTestSupport.h"

namespace linktest {

using testenv::PumpUntil;

inline QString& Buffer() {
    return const_cast<QString&>(frmTaskbar::instance().txtCharacterWindow.Text());
}
inline void SetBuffer(const QString& text) {
    frmTaskbar::instance().txtCharacterWindow.setText(text);
}

}  // namespace linktest
