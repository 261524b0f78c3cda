#include "library/modSocketEvents.h"

namespace modSocketEvents {

void Winsock1_DataArrival(platform::WinsockArray& winsock, int index, QString& socketRxData,
                          const std::function<void(const QString& source)>& processReceivedData) {
    socketRxData = winsock(index).GetData();
    processReceivedData(QStringLiteral("Ethernet"));
}

}  // namespace modSocketEvents
