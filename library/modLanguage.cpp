#include "library/modLanguage.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QStringList>
#include <QWidget>
#include <limits>

#include "library/modAppPath.h"
#include "library/modOptions.h"
#include "library/modPanelState.h"
#include "platform/Dialogs.h"
#include "platform/EndProgram.h"
#include "platform/TextFile.h"

namespace modLanguage {

bool LanguageInUse = false;
std::array<QString, kEntries + 1> LangText;
std::array<QString, kEntries + 1> LangFontName;
std::array<qint16, kEntries + 1> LangFontSize{};

void Reset() {
    LanguageInUse = false;
    LangText.fill(QString());
    LangFontName.fill(QString());
    LangFontSize.fill(0);
}

namespace {

constexpr int kFonts = 5;
constexpr qsizetype kFontNameStart = 6;  // the name follows "FontN=" at the line's start
constexpr qsizetype kFontNameLength = 30;
constexpr qsizetype kShortestEntryLine = 5;

bool InTable(int entry) {
    return entry >= 1 && entry <= kEntries;
}

bool IsEntryLine(const QString& line) {
    return line.size() >= kShortestEntryLine && line.contains(QLatin1Char(':')) &&
           !line.contains(QLatin1Char('#'));
}

QString Cleaned(QString line) {
    line.remove(QLatin1Char('\t'));
    qsizetype first = 0;
    qsizetype last = line.size();
    while (first < last && line.at(first) == QLatin1Char(' '))
        ++first;
    while (last > first && line.at(last - 1) == QLatin1Char(' '))
        --last;
    return line.mid(first, last - first);
}

// entry ":" font number ":" size digits ":" text; a later line of the same entry adds
// its text to the entry's and its digits to the entry's size.
void DecodeEntryLine(const QString& line, const std::array<QString, kFonts + 1>& fonts) {
    const qsizetype firstColon = line.indexOf(QLatin1Char(':'));
    bool ok = false;
    const int entry = line.left(firstColon).trimmed().toInt(&ok);
    if (!ok || !InTable(entry)) return;

    QString fontNumber;
    int colons = 1;
    for (qsizetype i = firstColon + 1; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (colons >= 3) {
            LangText[entry] += c;
        } else if (c == QLatin1Char(':')) {
            ++colons;
        } else if (colons == 1) {
            fontNumber += c;
        } else if (c.isDigit() && c.unicode() < 128) {
            const int size = LangFontSize[entry] * 10 + c.digitValue();
            // A size that does not fit leaves the entry's size as it was.
            if (size <= std::numeric_limits<qint16>::max()) LangFontSize[entry] = static_cast<qint16>(size);
        }
    }
    // Only a complete line (three ":") names a font; a shorter one at most sets the size.
    if (colons < 3) return;
    bool isFont = false;
    const int font = fontNumber.toInt(&isFont);
    if (isFont && fontNumber.size() == 1 && font >= 1 && font <= kFonts) LangFontName[entry] = fonts[font];
}

void SetCaption(QWidget* control, const QString& caption) {
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(caption);
    else if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(caption);
    else if (auto* frame = qobject_cast<QGroupBox*>(control))
        frame->setTitle(caption);
    else
        control->setWindowTitle(caption);
}

// Fixes the control's present font as its own, so that a font set on its parent no
// longer reaches it.
void KeepOwnFont(QWidget* control) {
    QFont own = control->font();
    own.setResolveMask(QFont::AllPropertiesResolved);
    control->setFont(own);
}

}  // namespace

void LoadLanguageFile() {
    const QString path = modAppPath::AppPath + modOptions::Language + QStringLiteral(".txt");
    // The language file lies in the install folder: a name that leads out of it is refused.
    const bool plain = platform::IsPlainFileName(modOptions::Language);
    QString error;
    const auto lines = plain ? platform::ReadTextLines(path, &error) : std::nullopt;
    if (!lines) {
        namespace dlg = platform::Dialogs;
        // A file that stands there and cannot be read (another user's link, a file far too
        // large) is named with the reason; a name that leads out of the install folder is
        // said to, whether a file stands where it leads or not.
        const bool found = plain && !platform::NothingAt(path);
        const QString text =
            !plain ? QStringLiteral("The language ") + modOptions::Language +
                         QStringLiteral(" names no file of the install folder ") + modAppPath::AppPath +
                         QStringLiteral(
                             ": a language file must be a file of the install folder itself, named "
                             "by its name alone (Language=Deutsch reads Deutsch.txt there).     ")
            : found ? QStringLiteral("The file ") + path + QStringLiteral(" could not be read (") + error +
                          QStringLiteral(").     ")
                    : QStringLiteral("The file ") + path + QStringLiteral(" could not be found.     ");
        dlg::MsgBox(text, dlg::vbOKOnly | dlg::vbCritical, QStringLiteral(" KoHaul"));
        // Nothing of a command line was done.
        platform::EndProgram(modPanelState::kExitNotDone);
        return;
    }

    LangText.fill(QString());
    LangFontName.fill(QString());
    LangFontSize.fill(0);
    std::array<QString, kFonts + 1> fonts;
    QStringList entryLines;
    for (const QString& line : *lines) {
        for (int font = 1; font <= kFonts; ++font)
            if (line.contains(QStringLiteral("Font%1=").arg(font)))
                fonts[font] = line.mid(kFontNameStart, kFontNameLength);
        if (IsEntryLine(line) && entryLines.size() < kEntries) entryLines += Cleaned(line);
    }
    for (const QString& line : entryLines)
        DecodeEntryLine(line, fonts);
}

QString GetLangText(int entry) {
    return InTable(entry) ? LangText[entry] : QString();
}

QString GetLangFontName(int entry) {
    return InTable(entry) ? LangFontName[entry] : QString();
}

qint16 GetLangFontSize(int entry) {
    return InTable(entry) ? LangFontSize[entry] : qint16(0);
}

void SetLangText(int entry, const QString& text) {
    if (InTable(entry)) LangText[entry] = text;
}

void SetCaptionFromLang(QWidget* control, int entry1, const QString& suffix1, int entry2,
                        const QString& suffix2, int entry3, const QString& suffix3, int entry4,
                        const QString& suffix4, int entry5, const QString& suffix5, int entry6,
                        const QString& suffix6) {
    if (!control) return;
    QString caption = GetLangText(entry1) + suffix1;
    const std::pair<int, const QString*> more[] = {
        {entry2, &suffix2}, {entry3, &suffix3}, {entry4, &suffix4}, {entry5, &suffix5}, {entry6, &suffix6}};
    for (const auto& [entry, suffix] : more)
        if (entry != 0) caption += GetLangText(entry) + *suffix;
    SetCaption(control, caption);

    // A window's caption font belongs to the window manager, and a font set on a window
    // would reach every control in it: a window keeps its font.
    if (control->isWindow()) return;
    QFont font = control->font();
    if (!GetLangFontName(entry1).isEmpty()) font.setFamily(GetLangFontName(entry1));
    if (GetLangFontSize(entry1) > 0) font.setPointSize(GetLangFontSize(entry1));
    // A frame's font is its caption's; the controls inside it keep their own.
    if (qobject_cast<QGroupBox*>(control))
        for (QWidget* child : control->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!child->isWindow()) KeepOwnFont(child);
    control->setFont(font);
}

}  // namespace modLanguage
