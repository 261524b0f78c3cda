#pragma once

#include <QString>
#include <QWidget>

namespace platform {

// A control of the window, made with its name as objectName: code and tests find a
// control by the name it has in the program.
template <class T>
T* NamedControl(QWidget* parent, const QString& name) {
    auto* control = new T(parent);
    control->setObjectName(name);
    return control;
}

}  // namespace platform
