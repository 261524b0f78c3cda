#pragma once

#include <QString>

// What both programs read in a command line. A program file in it is named by an absolute
// path: at the line's start, or after a blank.
namespace commandline {

// The text holds such a path at position `from` or later (a leading "/" counts only
// from the start).
inline bool HoldsPath(const QString& text, qsizetype from = 0) {
    if (from == 0 && text.startsWith(QLatin1Char('/'))) return true;
    return text.indexOf(QStringLiteral(" /"), from) >= 0;
}

}  // namespace commandline
