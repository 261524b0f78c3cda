/*
 * Chooses the terminal panes' font once and tests a font by measuring its glyphs. PaneFont keeps
 * the first choice in a static, and ChoosePaneFont uses OneWidth to judge each candidate before
 * falling back to a scan of the installed families.
 */
#include "options/maintenance/TerminalBox.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <algorithm>

namespace {

constexpr qreal kPanePointSize = 9.75;

QFont PaneFontOf(const QStringList& families) {
    QFont font;
    font.setFamilies(families);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPointSizeF(kPanePointSize);
    return font;
}

QFont ChoosePaneFont() {
    const QFont wanted = PaneFontOf(
        {QStringLiteral("Courier New"), QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
    if (TerminalBox::OneWidth(wanted)) return wanted;
    // The fonts fontconfig tags as fixed-pitch first: they are the likelier ones.
    QStringList families = QFontDatabase::families();
    std::stable_partition(families.begin(), families.end(),
                          [](const QString& family) { return QFontDatabase::isFixedPitch(family); });
    for (const QString& family : families) {
        const QFont font = PaneFontOf({family});
        // QFontInfo shows which family was actually matched; without this check a substitute font
        // would be measured in the named family's place.
        if (QFontInfo(font).family() == family && TerminalBox::OneWidth(font)) return font;
    }
    return wanted;
}

}  // namespace

QFont TerminalBox::PaneFont() {
    // Chosen on the first call only; every later box reuses it.
    static const QFont font = ChoosePaneFont();
    return font;
}

bool TerminalBox::OneWidth(const QFont& font) {
    const QFontMetricsF metrics(font);
    const qreal width = metrics.horizontalAdvance(QLatin1Char(' '));
    for (char c = ' '; c <= '~'; ++c) {
        if (metrics.horizontalAdvance(QLatin1Char(c)) != width) return false;
    }
    // Requiring a positive width rejects a font that measures every glyph as zero.
    return width > 0;
}
