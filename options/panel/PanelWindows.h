#pragma once

#include <Qt>

// What the control panel's small windows share: positions and sizes in twips, and the
// fixed border with a close box and no task-bar button.
namespace panel {

constexpr int kTwipsPerPixel = 15;

constexpr int Pixels(int twips) {
    return twips / kTwipsPerPixel;
}

inline constexpr Qt::WindowFlags kFixedToolWindow =
    Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

}  // namespace panel
