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

// Puts the link globals back as a fresh program has them.
void ResetLink();

}  // namespace linktest
