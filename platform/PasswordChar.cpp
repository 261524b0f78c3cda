#include "platform/PasswordChar.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QProxyStyle>
#include <map>

namespace platform {
namespace {

// The application's style, except for the character a password box shows.
class PasswordCharStyle : public QProxyStyle {
public:
    explicit PasswordCharStyle(QChar shown) : shown_(shown) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter) return shown_.unicode();
        if (hint == SH_LineEdit_PasswordMaskDelay) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

private:
    QChar shown_;
};

// One style per character, living as long as the application: a box never outlives it.
QStyle* StyleFor(QChar shown) {
    static std::map<char16_t, QPointer<QStyle>> styles;
    QPointer<QStyle>& style = styles[shown.unicode()];
    if (!style) {
        style = new PasswordCharStyle(shown);
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

}  // namespace

void SetPasswordChar(QLineEdit& box, QChar shown) {
    box.setEchoMode(QLineEdit::Password);
    box.setStyle(StyleFor(shown));
}

}  // namespace platform
