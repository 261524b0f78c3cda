#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QString>
#include <Qt>
#include <type_traits>

#include "platform/NamedControl.h"

// What the control panel's small windows share: positions and sizes in twips, and the
// fixed border with a close box and no task-bar button.
namespace panel {

constexpr int kTwipsPerPixel = 15;

constexpr int Pixels(int twips) {
    return twips / kTwipsPerPixel;
}

inline constexpr Qt::WindowFlags kFixedToolWindow =
    Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

// A control of a window with its name and its designed caption: a frame's title, a
// button's, box's or label's text.
template <class T>
T* CaptionedControl(QWidget* parent, const char* name, const QString& caption = QString()) {
    auto* control = platform::NamedControl<T>(parent, QLatin1String(name));
    if constexpr (std::is_same_v<T, QGroupBox>)
        control->setTitle(caption);
    else if constexpr (std::is_base_of_v<QAbstractButton, T> || std::is_same_v<T, QLabel>)
        control->setText(caption);
    return control;
}

// A control placed as its window's design gives it, in twips from the client area.
template <class T>
T* Placed(QWidget* parent, const char* name, int left, int top, int width, int height) {
    auto* control = platform::NamedControl<T>(parent, QLatin1String(name));
    control->setGeometry(Pixels(left), Pixels(top), Pixels(width), Pixels(height));
    return control;
}

// A text box that can be typed in has the window colour, one that cannot the button face.
inline void ShowTextBoxEnabled(QLineEdit* box, bool enabled) {
    box->setEnabled(enabled);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, QApplication::palette().color(
                                         QPalette::Active, enabled ? QPalette::Base : QPalette::Button));
    box->setPalette(palette);
}

}  // namespace panel
