#include "options/panel/frmMessages.h"

#include <QCloseEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "library/modLanguage.h"
#include "library/modMessages.h"
#include "library/modOptions.h"
#include "library/modPanelState.h"
#include "library/modReply.h"
#include "platform/EndProgram.h"

namespace {
constexpr double kTwipsPerPixel = 15.0;
}

frmMessages::frmMessages() : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("frmMessages"));
    pbMessages = new QProgressBar(this);
    pbMessages->setObjectName(QStringLiteral("pbMessages"));
    pbMessages->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pbMessages);
    resize(360, 60);
    updateBar();

    // While the window is up an operation runs: nothing may start a second one.
    modMessages::DisableOptionsControls();
    move(static_cast<int>(modOptions::MessagesLeft / kTwipsPerPixel),
         static_cast<int>(modOptions::MessagesTop / kTwipsPerPixel));
    modPanelState::MessagesWindowLoaded = true;
}

frmMessages::~frmMessages() {
    modPanelState::MessagesWindowLoaded = false;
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
    modPanelState::MessagesWindowLoaded = false;
    const QString exiting = modLanguage::LanguageInUse
                                ? modLanguage::GetLangText(540) + QStringLiteral(" ...")
                                : QStringLiteral("KoHaul is Exiting ...");
    modMessages::ShowStatus(exiting);
    // The window reopens where it was closed.
    modOptions::MessagesLeft = x() * kTwipsPerPixel;
    modOptions::MessagesTop = y() * kTwipsPerPixel;
    modOptions::WriteOptions();
    modReply::Delay(1000);
    platform::EndProgram(0);
}

void frmMessages::closeEvent(QCloseEvent* event) {
    event->accept();
    Form_Unload();
}
