#pragma once

#include <QString>

// The link to a configured logger: opened as its record says (serial cable, modem or
// TCP) and proved by identifying the logger. The link stays open for the caller.
namespace modConnect {

extern bool VeloMinerConnected;  // the last connection reached and identified its logger

// Connects to the logger of the slot; the outcome is VeloMinerConnected. The link type
// comes from the slot's record, every other field from CurrentVeloMiner's. A failure is
// shown (boxes only with ShowMessages) and, while CommandLine is set, ends the program.
void ConnectToSelectedLogger(int& slot);
void ConnectViaRS232(int port);
void ConnectViaModem(int port);
void ConnectViaEthernet(const QString& host, const QString& port);
// Password line, identification and model check of CurrentVeloMiner.
void VerifyLoggerConnection();

// Every variable of the module back to its start value.
void Reset();

}  // namespace modConnect
