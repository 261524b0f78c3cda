#include "options/panel/frmMessages.h"

#include <QCloseEvent>
#include <algorithm>

#include "library/modLanguage.h"
#include "library/modMessages.h"
#include "library/modOptions.h"
#include "library/modPanelState.h"
#include "library/modReply.h"
#include "options/panel/PanelWindows.h"
#include "options/panel/frmOptions.h"
#include "platform/EndProgram.h"

using panel::kTwipsPerPixel;
using panel::Pixels;

namespace {
// The inner area and the bar's height, in twips.
constexpr int kInnerWidth = 6630;
constexpr int kInnerHeight = 375;
// How far below the options window's top the window is placed when it has no position.
constexpr int kBelowOptionsTop = 2300;

// A stored coordinate as whole twips; a value no screen has (a damaged options.ini) is
// held to a range an int carries.
int StoredTwips(double twips) {
    return static_cast<int>(std::clamp(twips, -1e6, 1e6));
}
}  // namespace

frmMessages::frmMessages() : QWidget(nullptr, panel::kFixedToolWindow) {
    setObjectName(QStringLiteral("frmMessages"));
    setWindowTitle(QStringLiteral(" veloMiner KoHaul"));
    setFixedSize(Pixels(kInnerWidth), Pixels(kInnerHeight));
    pbMessages = new QProgressBar(this);
    pbMessages->setObjectName(QStringLiteral("pbMessages"));
    pbMessages->setTextVisible(false);
    pbMessages->setGeometry(0, 0, Pixels(kInnerWidth), Pixels(kInnerHeight));
    updateBar();
    platform::KeepOnScreen(*this);
    Form_Load();
}

frmMessages::~frmMessages() {
    modPanelState::MessagesWindowLoaded = false;
}

void frmMessages::Form_Load() {
    // While the window is up an operation runs: nothing may start a second one.
    modMessages::DisableOptionsControls();
    setWindowFlag(Qt::WindowStaysOnTopHint, true);

    // A stored position is used when either coordinate is set; both are applied.
    if (modOptions::MessagesLeft != 0 || modOptions::MessagesTop != 0) {
        placedTopTwips_ = StoredTwips(modOptions::MessagesTop);
        placedLeftTwips_ = StoredTwips(modOptions::MessagesLeft);
    } else {
        // Centred on the options window, a little below its top.
        const frmOptions& options = frmOptions::instance();
        const QRect outer = options.frameGeometry();
        placedLeftTwips_ = outer.x() * kTwipsPerPixel + outer.width() * kTwipsPerPixel / 2 -
                           frameGeometry().width() * kTwipsPerPixel / 2;
        placedTopTwips_ = outer.y() * kTwipsPerPixel + kBelowOptionsTop;
    }
    move(Pixels(placedLeftTwips_), Pixels(placedTopTwips_));
    placedAt_ = pos();

    value_ = 0;
    pbMessages->resize(width(), pbMessages->height());
    updateBar();
    modPanelState::MessagesWindowLoaded = true;
}

void frmMessages::setProgressValue(int value) {
    value_ = value;
    updateBar();
}

void frmMessages::setProgressMaximum(int maximum) {
    maximum_ = maximum;
    updateBar();
}

// The bar itself cannot show a value outside its range; the numbers are kept apart.
void frmMessages::updateBar() {
    pbMessages->setRange(0, std::max(maximum_, 0));
    pbMessages->setValue(std::clamp(value_, 0, std::max(maximum_, 0)));
}

void frmMessages::Form_Unload() {
    // The window reopens where it was closed.
    const bool moved = pos() != placedAt_;
    modOptions::MessagesTop = moved ? y() * kTwipsPerPixel : placedTopTwips_;
    modOptions::MessagesLeft = moved ? x() * kTwipsPerPixel : placedLeftTwips_;
    modMessages::ShowStatus(modLanguage::LanguageInUse
                                ? modLanguage::GetLangText(540) + QStringLiteral(" ...")
                                : QStringLiteral("KoHaul is Exiting ..."));
    modPanelState::MessagesWindowLoaded = false;
    // A file that cannot be written has been named in a box; the program still ends.
    modOptions::WriteOptions();
    modReply::Delay(1000);
    platform::EndProgram(0);
}

void frmMessages::closeEvent(QCloseEvent* event) {
    event->accept();
    Form_Unload();
}
