#pragma once

#include <QLineEdit>
#include <QObject>
#include <QString>

namespace loggerwindow {

// Refuses an edit of the user's that brings a character the box cannot hold, or makes
// the text longer than the box may hold: the text stays as it was. A refused keystroke
// just does nothing, as in a full box; refused pasted or dropped text gets a message
// saying why. Text set by code is left to the box's rules. Owned by the box.
class TypingGuard : public QObject {
public:
    // allowed: nullptr takes any character.
    TypingGuard(QLineEdit* box, int maxLength, bool (*allowed)(QChar), QString refusal);

private:
    void check();

    QLineEdit* box_;
    int maxLength_;
    bool (*allowed_)(QChar);
    QString refusal_;
    QString last_;
};

}  // namespace loggerwindow
