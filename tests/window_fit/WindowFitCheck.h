#pragma once

#include <gtest/gtest.h>

#include <QFont>
#include <QString>
#include <QStringList>

class QWidget;

// Whether the windows of a program can be read: looked at in English, in a language whose
// texts are twice as long, and at a 14 pt font; the ctest entries "..._scale2" run the same
// at twice the scale (QT_SCALE_FACTOR=2). The screen is 1280 by 1024 (screen.json).
namespace windowfit {

enum class Setting { English, LongLanguage, LargeFont };
QString SettingName(Setting setting);
// The name of a test case of that setting.
std::string TestName(const ::testing::TestParamInfo<Setting>& info);

// The file name (without ".txt") of the language whose texts are twice as long as the
// English ones, each letter doubled; CopyLongLanguage puts it into an install folder.
inline const QString kLongLanguage = QStringLiteral("Long");
void CopyLongLanguage(const QString& appPath);

// The setting's desktop font for the life of the object (14 pt for LargeFont).
class FontScope {
public:
    explicit FontScope(Setting setting);
    ~FontScope();
    FontScope(const FontScope&) = delete;
    FontScope& operator=(const FontScope&) = delete;

private:
    QFont saved_;
};

// Faults of a shown window: a visible label, check box, option button, button or frame
// smaller than its text needs (its size hint), a wrapped text shorter than its lines at its
// width, a box or list lower than a line of its font, a tab strip that needs scroll arrows,
// a control cut off by the controls around it, a label that takes its text as markup, or
// the window not inside the available area of its screen. Each page of a tab strip is
// looked at in turn. One line per fault, naming the window, the control and the sizes.
QStringList FitFaults(QWidget& window);

// Shows the window and fails the test with its faults (FitFaults). With KOHAUL_WINDOW_SHOTS
// set to a folder, each page of the window as Qt draws it is saved there as
// <setting>[-scaleN]-<name>[-pageN]-window.png and, under X (QT_QPA_PLATFORM=xcb, say in
// Xvfb), the whole screen as ImageMagick's import takes it as <setting>[-scaleN]-<name>[-pageN].png,
// for a person to look at; "-scaleN" where the screen's scale is N, not 1.
void ExpectReadable(Setting setting, QWidget& window, const QString& name);

}  // namespace windowfit
