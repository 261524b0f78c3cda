#pragma once

#include <QLineEdit>
#include <QObject>
#include <QString>

namespace loggerwindow {

// Guards a box against an edit of the user's that brings a character the box cannot hold,
// or makes the text longer than the box may hold. A refused keystroke just does nothing,
// as in a full box. Pasted or dropped text is either refused whole with a message saying
// why, or taken without the characters the box cannot hold, with a message naming them.
// Text set by code is left to the box's rules. Owned by the box.
class TypingGuard : public QObject {
public:
    // Pasted text that cannot be taken is refused whole, with the refusal text.
    // allowed: nullptr takes any character.
    TypingGuard(QLineEdit* box, int maxLength, bool (*allowed)(QChar), QString refusal);
    // The box holds only the characters of charset; pasted text keeps those, and a message
    // names the box (boxName) and the characters left out.
    TypingGuard(QLineEdit* box, QString charset, QString boxName);

    // The characters of the text, each once, in words for a message: "\" and a blank".
    static QString NamedCharacters(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void check();
    bool takes(QChar c) const;
    void noteSelection();

    QLineEdit* box_;
    int maxLength_;
    bool (*allowed_)(QChar) = nullptr;
    QString charset_;  // when set, pasted text is filtered
    QString refusal_;  // refused pasted text: the message; filtered: the box's name
    QString last_;
    // Where the next edit goes: the selection it replaces, or the caret (an empty selection).
    // The box tells of a change of either only after the edit's own text signals, so these
    // still hold what stood before an edit while it is checked.
    qsizetype selectionStart_ = 0;
    qsizetype selectionLength_ = 0;
    // The box is handling a key the user pressed (not the paste key): what it puts in is typed.
    // A paste, a middle click, a drop or a menu's Paste comes by other events.
    bool keyEdit_ = false;
};

}  // namespace loggerwindow
