#include "options/panel/frmMessages.h"

#include <QVBoxLayout>

#include "options/panel/modPanelState.h"

frmMessages::frmMessages() : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("frmMessages"));
    pbMessages = new QProgressBar(this);
    pbMessages->setObjectName(QStringLiteral("pbMessages"));
    pbMessages->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pbMessages);
    resize(360, 60);
    modPanelState::MessagesWindowLoaded = true;
}

frmMessages::~frmMessages() {
    modPanelState::MessagesWindowLoaded = false;
}
