#include <QGridLayout>

#include "options/loggers/frmVeloMiners.h"
#include "platform/NamedControl.h"

// The specification sheet of the details page.

void frmVeloMiners::buildSpecificationSheet() {
    Frame1 = platform::NamedControl<QGroupBox>(this, QStringLiteral("Frame1"));
    Frame1->setTitle(QStringLiteral("Specifications"));
    auto* grid = new QGridLayout(Frame1);
    auto label = [&](const char* name, int row, int column) {
        auto* l = platform::NamedControl<QLabel>(Frame1, QLatin1String(name));
        grid->addWidget(l, row, column);
        return l;
    };
    lblHeading = label("lblHeading", 0, 0);
    lblModel = label("lblModel", 1, 0);
    lblSerialNumber = label("lblSerialNumber", 2, 0);
    lblProcessor = label("lblProcessor", 2, 1);
    lblFirmwareVersion = label("lblFirmwareVersion", 3, 0);
    lblMemory = label("lblMemory", 3, 1);
    lblFirmwareMedia = label("lblFirmwareMedia", 4, 0);
    lblMemoryCard = label("lblMemoryCard", 4, 1);
    lblAnalogChannels = label("lblAnalogChannels", 5, 0);
    lblRS232 = label("lblRS232", 5, 1);
    lblSamplesPerSec = label("lblSamplesPerSec", 6, 0);
    lblEthernet = label("lblEthernet", 6, 1);
    lblDigitalChannels = label("lblDigitalChannels", 7, 0);
    lblFTP = label("lblFTP", 7, 1);
    lblDisplay = label("lblDisplay", 8, 0);
    lblUSB = label("lblUSB", 8, 1);
    lblBootstrapVersion = label("lblBootstrapVersion", 9, 0);
}

void frmVeloMiners::ShowModelSpecifications(QString& /*model*/) {}
