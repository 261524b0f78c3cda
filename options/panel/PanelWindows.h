#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QString>
#include <Qt>
#include <type_traits>

#include "platform/NamedControl.h"
#include "platform/WindowFit.h"

// What the control panel's windows share: sizes in twips, the designed size of a control as
// the smallest it gets, and the fixed border with a close box and no task-bar button.
namespace panel {

constexpr int kTwipsPerPixel = 15;

constexpr int Pixels(int twips) {
    return twips / kTwipsPerPixel;
}

inline constexpr Qt::WindowFlags kFixedToolWindow =
    Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

// A control of a window with its designed caption: a frame's title, a button's, box's or
// label's text.
template <class T>
T* Captioned(T* control, const QString& caption) {
    if constexpr (std::is_base_of_v<QGroupBox, T>)
        control->setTitle(caption);
    else if constexpr (std::is_base_of_v<QAbstractButton, T> || std::is_base_of_v<QLabel, T>)
        control->setText(caption);
    return control;
}

// A control of a window with its name and its designed caption.
template <class T>
T* CaptionedControl(QWidget* parent, const char* name, const QString& caption = QString()) {
    return Captioned(platform::NamedControl<T>(parent, QLatin1String(name)), caption);
}

// The same with its designed size in twips as the smallest size it gets: a longer text, a
// larger font or scale makes it larger.
template <class T>
platform::Floored<T>* FlooredControl(QWidget* parent, const char* name, const QString& caption,
                                     int widthTwips, int heightTwips) {
    return Captioned(platform::FlooredControl<T>(parent, QLatin1String(name),
                                                 QSize(Pixels(widthTwips), Pixels(heightTwips))),
                     caption);
}

// A window's designed size, from twips.
inline QSize DesignedSize(int widthTwips, int heightTwips) {
    return {Pixels(widthTwips), Pixels(heightTwips)};
}

// A text box that can be typed in has the window colour, one that cannot the button face.
inline void ShowTextBoxEnabled(QLineEdit* box, bool enabled) {
    box->setEnabled(enabled);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, QApplication::palette().color(
                                         QPalette::Active, enabled ? QPalette::Base : QPalette::Button));
    box->setPalette(palette);
}

// Escape in a window with a Cancel button does what the button does, as in a dialogue (a
// disabled button does nothing); true when the key was Escape.
inline bool EscapePressesCancel(QKeyEvent* event, QAbstractButton* cancel) {
    if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier) return false;
    cancel->click();
    return true;
}

}  // namespace panel
