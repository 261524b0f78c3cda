#pragma once

#include <QString>
#include <functional>

#include "library/Links.h"
#include "platform/Winsock.h"

// The socket data event both programs handle the same way: the element's data goes
// into the socket receive text, then to the program's own receive routine.
namespace modSocketEvents {

void Winsock1_DataArrival(platform::WinsockArray& winsock, int index, QString& socketRxData,
                          const std::function<void(links::Connection source)>& processReceivedData);

}  // namespace modSocketEvents
