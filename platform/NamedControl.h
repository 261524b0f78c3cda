#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>
#include <type_traits>

namespace platform {

// A label shows its text as it stands: a text from a logger, a file or the user is never
// taken as markup.
template <class T>
void ShowsPlainText(T* control) {
    if constexpr (std::is_base_of_v<QLabel, T>) control->setTextFormat(Qt::PlainText);
}

// A control of the window, made with its name as objectName: code and tests find a
// control by the name it has in the program.
template <class T>
T* NamedControl(QWidget* parent, const QString& name) {
    auto* control = new T(parent);
    control->setObjectName(name);
    ShowsPlainText(control);
    return control;
}

}  // namespace platform
