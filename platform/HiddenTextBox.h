#pragma once

#include <QString>
#include <functional>

// A text box nobody sees: a text with a change event that runs after every change,
// appends included. The owner decides in the event what a change means.
namespace platform {

class HiddenTextBox {
public:
    const QString& Text() const { return text_; }
    qsizetype Length() const { return text_.size(); }
    void setText(const QString& text) {
        text_ = text;
        fire();
    }
    void append(const QString& chunk) {
        text_ += chunk;
        fire();
    }
    void clear() { setText(QString()); }
    // Grows with every change, so a reader can tell that the text is as it last saw it.
    quint64 Revision() const { return revision_; }
    std::function<void()> onChange;

private:
    void fire() {
        ++revision_;
        if (onChange) onChange();
    }
    QString text_;
    quint64 revision_ = 0;
};

}  // namespace platform
