#pragma once

#include <QString>

// A logger added or changed by hand: the flags of the manual setup window and the
// storing of what the window holds into a slot's tables.
namespace modAddVeloMiner {

extern bool AddFormEditMode;   // the window changes the logger CurrentVeloMiner
extern bool EthernetSelected;  // the TCP/IP link is chosen
extern bool DialupSelected;    // the modem link is chosen
extern bool SkipListRefill;    // an add from the options window: OK leaves the logger list alone

// What the window's boxes hold, as typed.
struct ManualEntry {
    QString model, series, serial, password, timeout;
    QString port, baud, parity, dataBits, stopBits, flow;  // serial cable
    QString modemPort, phone, init, modemBaud;             // modem
    QString ip, tcpPort;                                   // TCP/IP
};

// A model of the job-based series.
bool IsJobModel(const QString& model);
// The first slot without a record; 0 when every slot holds one.
int FirstFreeSlot();
// Writes model, serial number, link fields and password of the slot. A new logger gets
// no save folder, no description and no database output; a changed job-based logger keeps
// its stored model.
void WriteEntry(int slot, const ManualEntry& entry, bool adding);
// Gives the slot a new key from the counter in options.ini and moves the counter on. A
// counter that is no number, or lower than a stored key, never gives out a key twice.
void MakeLoggerKey(int slot);
// The caption of the logger's settings window by its stored link.
QString SettingsWindowCaption(int slot);

// Every variable of the module back to its start value.
void Reset();

}  // namespace modAddVeloMiner
