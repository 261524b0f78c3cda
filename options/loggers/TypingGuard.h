#pragma once

#include <QLineEdit>
#include <QObject>
#include <QString>
#include <optional>

namespace loggerwindow {

// Guards a box against an edit of the user's that brings a character the box cannot hold,
// or makes the text longer than the box may hold. A refused keystroke just does nothing,
// as in a full box. Pasted or dropped text (the paste key, the menu, a middle click, a drop)
// is either refused whole with a message saying why, or taken without the characters the box
// cannot hold, with a message naming them: a refused paste changes nothing, not even what
// the box's undo takes back. Text set by code is left to the box's rules. Owned by the box.
class TypingGuard : public QObject {
public:
    // A box that has no length of its own holds what the text box itself holds.
    static constexpr int kBoxLength = 32767;

    // Pasted text that cannot be taken is refused whole, with the refusal text.
    // allowed: nullptr takes any character but a line break, which no guarded box takes.
    TypingGuard(QLineEdit* box, int maxLength, bool (*allowed)(QChar), QString refusal);
    // The box holds only the characters of charset, at most maxLength of them; pasted text
    // keeps those, and a message names the box (boxName) and the characters left out, or says
    // that it holds at most maxLength (of unit: "characters", "digits").
    TypingGuard(QLineEdit* box, QString charset, QString boxName, int maxLength,
                QString unit = QStringLiteral("characters"));
    // A box of one line of any text, at most maxLength characters: pasted text is taken
    // without its line breaks, with a message naming the box, or refused when too long.
    static TypingGuard* OneLine(QLineEdit* box, QString boxName, int maxLength = kBoxLength);

    // A key the user types is the box's own rule's (which says what it refuses, as the
    // Records boxes do); the guard keeps only its length, and pasted text.
    void leaveKeysToTheBox() { keysToTheBox_ = true; }

    // The characters of the text, each once, in words for a message: "\" and a blank".
    static QString NamedCharacters(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TypingGuard(QLineEdit* box, int maxLength, QString boxName);
    void check();
    bool takes(QChar c) const;
    void noteSelection();
    // A key's text that the box refuses as it is typed.
    bool refusesKey(const QString& typed) const;
    // Pasted or dropped text (dropAt: where it was dropped; else over the selection, or at
    // the caret): taken, taken without what the box cannot hold, or refused; said.
    void take(const QString& text, std::optional<int> dropAt);
    // Puts the text in as the user's own edit, one step for the box's undo.
    void put(const QString& text, std::optional<int> dropAt);
    // The box's standard menu, whose Paste pastes as the paste key does.
    void showMenu(const QPoint& at);

    QLineEdit* box_;
    int maxLength_;
    bool (*allowed_)(QChar) = nullptr;
    QString charset_;        // when set, pasted text is filtered
    bool filtered_ = false;  // pasted text is taken without what the box cannot hold
    QString refusal_;        // refused pasted text: the message; filtered: the box's name
    QString unit_;           // what the box holds at most maxLength_ of
    bool keysToTheBox_ = false;
    QString last_;
    // Where the next edit goes: the selection it replaces, or the caret (an empty selection).
    // The box tells of a change of either only after the edit's own text signals, so these
    // still hold what stood before an edit while it is checked.
    qsizetype selectionStart_ = 0;
    qsizetype selectionLength_ = 0;
    // The box is handling a key the user pressed (not the paste key): what it puts in is typed.
    // A paste, a middle click, a drop or a menu's Paste is taken before the box sees it.
    bool keyEdit_ = false;
    // The box is giving back what its undo or redo holds, or moving its own text by a drag:
    // the box's own text, not judged again.
    bool ownEdit_ = false;
    // The guard itself is putting text in.
    bool putting_ = false;
};

}  // namespace loggerwindow
