#include "tests/window_fit/WindowFitCheck.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QWindow>
#include <vector>

#include "tests/common/TestEnv.h"

namespace windowfit {

QString SettingName(Setting setting) {
    switch (setting) {
        case Setting::English:
            return QStringLiteral("English");
        case Setting::LongLanguage:
            return QStringLiteral("LongLanguage");
        case Setting::LargeFont:
            return QStringLiteral("LargeFont");
    }
    return QString();
}

std::string TestName(const ::testing::TestParamInfo<Setting>& info) {
    return SettingName(info.param).toStdString();
}

void CopyLongLanguage(const QString& appPath) {
    const QString target = appPath + kLongLanguage + QStringLiteral(".txt");
    QFile::remove(target);
    if (!QFile::copy(QStringLiteral(LONG_LANGUAGE_FILE), target))
        qFatal("the long language file %s could not be copied", LONG_LANGUAGE_FILE);
}

FontScope::FontScope(Setting setting) : saved_(QApplication::font()) {
    if (setting != Setting::LargeFont) return;
    QFont large = saved_;
    large.setPointSize(14);
    QApplication::setFont(large);
}

FontScope::~FontScope() {
    QApplication::setFont(saved_);
}

namespace {

QString SizeText(QSize size) {
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

// The control's name as its window knows it; an unnamed one by its class.
QString Name(const QWidget& w) {
    return w.objectName().isEmpty() ? QString::fromLatin1(w.metaObject()->className()) : w.objectName();
}

// Parts Qt builds inside its own controls (the arrows of a tab strip, the list of a choice
// list, the bars and the view of a scroll area) are looked at through their control.
bool IsPartOfQtControl(const QWidget& w, const QWidget& window) {
    if (qobject_cast<const QTabBar*>(&w)) return false;
    if (w.objectName().startsWith(QLatin1String("qt_"))) return true;
    if (qobject_cast<const QAbstractScrollArea*>(w.parentWidget())) return true;
    for (const QWidget* p = w.parentWidget(); p && p != &window; p = p->parentWidget())
        if (qobject_cast<const QTabBar*>(p) || qobject_cast<const QComboBox*>(p) ||
            qobject_cast<const QScrollBar*>(p))
            return true;
    return false;
}

// Inside a scroll area a control may lie outside what is shown: the area scrolls to it.
bool InScrollArea(const QWidget& w, const QWidget& window) {
    for (const QWidget* p = w.parentWidget(); p && p != &window; p = p->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(p)) return true;
    return false;
}

// What the control needs for its text; an invalid size where its text sets no need.
QSize Needed(const QWidget& w) {
    if (const auto* label = qobject_cast<const QLabel*>(&w)) {
        if (label->wordWrap())
            return {label->minimumSizeHint().width(), label->heightForWidth(label->width())};
        return label->sizeHint();
    }
    if (qobject_cast<const QAbstractButton*>(&w)) return w.sizeHint();
    if (qobject_cast<const QGroupBox*>(&w)) return w.minimumSizeHint();
    if (qobject_cast<const QTabBar*>(&w)) return w.sizeHint();
    // A box or a list: one line of its font, however wide its text.
    if (qobject_cast<const QLineEdit*>(&w) || qobject_cast<const QComboBox*>(&w))
        return {0, w.minimumSizeHint().height()};
    return {};
}

void CheckControl(const QWidget& w, const QWidget& window, QStringList& faults) {
    const QString where = Name(window) + QStringLiteral(" > ") + Name(w);
    // A label shows its text as it stands, never as markup; a picture has no text.
    if (const auto* label = qobject_cast<const QLabel*>(&w);
        label && label->pixmap().isNull() && label->textFormat() != Qt::PlainText)
        faults << where + QStringLiteral(": takes its text as markup");
    const QSize needed = Needed(w);
    if (needed.isValid() && (w.width() < needed.width() || w.height() < needed.height()))
        faults << where + QStringLiteral(": ") + SizeText(w.size()) + QStringLiteral(", its text needs ") +
                      SizeText(needed);
    if (InScrollArea(w, window)) return;
    // Every control around it shows all of it.
    QRect shown = QRect(w.mapTo(&window, QPoint(0, 0)), w.size());
    for (const QWidget* p = w.parentWidget(); p; p = p->parentWidget()) {
        shown &= QRect(p->mapTo(&window, QPoint(0, 0)), p->size());
        if (p == &window) break;
    }
    if (shown.size() != w.size())
        faults << where + QStringLiteral(": only ") + SizeText(shown.size()) + QStringLiteral(" of ") +
                      SizeText(w.size()) + QStringLiteral(" shown");
}

void CheckShown(QWidget& window, QStringList& faults) {
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->isVisible() || w->window() != &window || IsPartOfQtControl(*w, window)) continue;
        CheckControl(*w, window, faults);
    }
}

}  // namespace

QStringList FitFaults(QWidget& window) {
    QStringList faults;
    const QScreen* screen = window.screen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    if (!area.contains(window.frameGeometry()))
        faults
            << Name(window) + QStringLiteral(": the window at ") +
                   QStringLiteral("%1,%2 ").arg(window.frameGeometry().x()).arg(window.frameGeometry().y()) +
                   SizeText(window.frameGeometry().size()) + QStringLiteral(" is not inside the screen's ") +
                   SizeText(area.size());

    CheckShown(window, faults);
    // Each further page of each tab strip.
    for (QTabWidget* tabs : window.findChildren<QTabWidget*>()) {
        if (!tabs->isVisible()) continue;
        const int shown = tabs->currentIndex();
        for (int page = 0; page < tabs->count(); ++page) {
            if (page == shown) continue;
            tabs->setCurrentIndex(page);
            QStringList pageFaults;
            CheckShown(window, pageFaults);
            for (const QString& fault : pageFaults)
                if (!faults.contains(fault)) faults << fault;
        }
        tabs->setCurrentIndex(shown);
    }
    return faults;
}

namespace {

void SaveShownScreen(QWidget& window, const QDir& shots, const QString& name) {
    // The window as Qt draws it, wherever it lies.
    window.grab().save(shots.filePath(name + QStringLiteral("-window.png")));
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    // The screen as the X server shows it, once every window on it has been drawn.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible()) {
            testenv::PumpUntil([top] { return top->windowHandle() && top->windowHandle()->isExposed(); });
            top->repaint();
        }
    QApplication::processEvents();
    QApplication::sync();
    QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                 shots.filePath(name + QStringLiteral(".png"))});
}

// Where KOHAUL_WINDOW_SHOTS names a folder: the window, page by page.
void SaveScreenShots(QWidget& window, const QString& name) {
    const QString folder = qEnvironmentVariable("KOHAUL_WINDOW_SHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    const QDir shots(folder);
    QTabWidget* tabs = window.findChild<QTabWidget*>();
    if (!tabs || !tabs->isVisible()) {
        SaveShownScreen(window, shots, name);
        return;
    }
    // Each page of the tab strip in turn, then the page shown before.
    const int shown = tabs->currentIndex();
    for (int page = 0; page < tabs->count(); ++page) {
        tabs->setCurrentIndex(page);
        SaveShownScreen(window, shots, name + QStringLiteral("-page%1").arg(page + 1));
    }
    tabs->setCurrentIndex(shown);
}

}  // namespace

void ExpectReadable(Setting setting, QWidget& window, const QString& name) {
    window.show();
    // A caption set just before has the window's layout resize it once events run: the
    // window is looked at as its user sees it.
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QString shots = SettingName(setting);
    if (window.devicePixelRatio() != 1) shots += QStringLiteral("-scale%1").arg(window.devicePixelRatio());
    SaveScreenShots(window, shots + QLatin1Char('-') + name);
    const QStringList faults = FitFaults(window);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

}  // namespace windowfit
