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

// The text with its line breaks as a label draws them: the system's texts break a line
// with CR LF or with a CR alone, and a label draws a CR as a blank.
inline QString LabelLineBreaks(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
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
