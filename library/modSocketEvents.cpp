#include "library/modSocketEvents.h"

namespace modSocketEvents {

void Winsock1_DataArrival(platform::WinsockArray& winsock, int index, QString& socketRxData,
                          const std::function<void(links::Connection source)>& processReceivedData) {
    socketRxData = winsock(index).GetData();
    processReceivedData(links::Connection::Ethernet);
}

}  // namespace modSocketEvents
