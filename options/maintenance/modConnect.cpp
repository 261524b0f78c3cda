#include "options/maintenance/modConnect.h"

namespace modConnect {

bool VeloMinerConnected = false;

void Reset() {
    VeloMinerConnected = false;
}

void ConnectToSelectedLogger(int& /*slot*/) {
    VeloMinerConnected = false;
}
void ConnectViaRS232(int /*port*/) {}
void ConnectViaModem(int /*port*/) {}
void ConnectViaEthernet(const QString& /*host*/, const QString& /*port*/) {}
void VerifyLoggerConnection() {}

}  // namespace modConnect
