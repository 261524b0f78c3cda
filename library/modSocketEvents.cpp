#include "library/modSocketEvents.h"

namespace modSocketEvents {

void Winsock1_DataArrival(platform::WinsockArray& winsock, int index, QString& socketRxData,
                          const std::function<void(links::Connection source)>& processReceivedData) {
    // Into the text's own room, which a stream of chunks of about one size reuses.
    socketRxData = QLatin1StringView(winsock(index).GetDataBytes());
    processReceivedData(links::Connection::Ethernet);
}

}  // namespace modSocketEvents
