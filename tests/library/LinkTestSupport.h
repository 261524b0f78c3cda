#pragma once

#include <QString>

#include "library/frmTaskbar.h"
#include "platform/Clock.h"
#include "tests/common/TestEnv.h"

namespace linktest {

using testenv::PumpUntil;

inline QString& Buffer() {
    return const_cast<QString&>(frmTaskbar::instance().txtCharacterWindow.Text());
}
inline void SetBuffer(const QString& text) {
    frmTaskbar::instance().txtCharacterWindow.setText(text);
}

// The control panel as a fresh program has it: the link closed, no window but the
// taskbar, every module's state at its start value, no COM port map.
void ResetProgram();

}  // namespace linktest
