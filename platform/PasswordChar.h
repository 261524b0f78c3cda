#pragma once

#include <QChar>

class QLineEdit;

namespace platform {

// A password box: what is typed stays hidden, each character shown as `shown`.
void SetPasswordChar(QLineEdit& box, QChar shown);

}  // namespace platform
