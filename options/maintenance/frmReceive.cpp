#include "options/maintenance/frmReceive.h"

#include <QTextCursor>
#include <QVBoxLayout>

#include "platform/Clock.h"

frmReceive::frmReceive() {
    setObjectName(QStringLiteral("frmReceive"));
    txtReceive = new QTextEdit(this);
    txtReceive->setObjectName(QStringLiteral("txtReceive"));
    txtReceive->setReadOnly(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(txtReceive);
}

void frmReceive::setReceivedText(const QString& text) {
    txtReceive->setPlainText(text);
    txtReceive_Change();
}

void frmReceive::txtReceive_Change() {
    txtReceive->moveCursor(QTextCursor::End);
    platform::PumpEvents(0);
}
