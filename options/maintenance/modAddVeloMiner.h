#pragma once

#include <QString>
#include <QStringList>

// A logger added or changed by hand: the flags of the manual setup window and the
// storing of what the window holds into a slot's tables.
namespace modAddVeloMiner {

extern bool AddFormEditMode;   // the window opens to change the logger CurrentVeloMiner
extern bool EthernetSelected;  // the TCP/IP link is chosen
extern bool DialupSelected;    // the modem link is chosen
// The free slot a Test of a logger being added works on, until the Test ends (it runs on
// after its window has closed); 0 for none. No logger is put there meanwhile.
extern int TestSlot;

// What the window's boxes hold, as typed.
struct ManualEntry {
    QString model, series, serial, password, timeout;
    QString port, baud, parity, dataBits, stopBits, flow;  // serial cable
    QString modemPort, phone, init, modemBaud;             // modem
    QString ip, tcpPort;                                   // TCP/IP
};

// The models and the series of the older ones as the window's lists offer them.
const QStringList& ModelList();
const QStringList& SeriesList();
// The baud rates the window's lists offer for a serial cable and a modem.
const QStringList& BaudList();
// A model of the job-based series.
bool IsJobModel(const QString& model);
// What keeps a TCP/IP address or port from being used, for a box that names its box (by
// the caption given); empty when it can be. The rule is the one connecting reads a stored
// address by (modLinkAddress): field 0 holds the address and the port split at the first
// ":", so an IPv6 address cannot be stored.
QString TcpAddressProblem(const QString& addressCaption, const QString& address);
QString TcpPortProblem(const QString& portCaption, const QString& port);
// The connection time-outs kohaul reads (a 16-bit number of whole seconds; 0 makes it pass
// the logger over on every unload), and what keeps the time-out typed from being one, for
// a message that names the box by its caption; empty when it is one, or empty (stored as 10).
constexpr int kLeastConnectionTimeout = 1;
constexpr int kMostConnectionTimeout = 32767;
QString ConnectionTimeoutProblem(const QString& caption, const QString& seconds);
// The first slot without a record, TestSlot passed over; 0 when there is none.
int FirstFreeSlot();
// The last slot without a record, the one a Test takes: the records fill the slots from
// the first, so a logger stored meanwhile never lands there. 0 when there is none.
int LastFreeSlot();
// Writes model, serial number, link fields and password of the slot. A new logger gets
// no save folder, no description and no database output; a changed logger keeps its
// stored model.
void WriteEntry(int slot, const ManualEntry& entry, bool adding);
// Gives the slot a new key, a number above the counter in options.ini, the counter as
// this run last moved it and every other slot's key, and moves the counter on: a counter
// that is no number, lower than a stored key, or not written, never gives out a key twice.
void MakeLoggerKey(int slot);
// Stores what the window holds into the slot: its tables (WriteEntry), a new logger's key
// and mark of a logger added by hand, its record, then options.ini and found.ini. Empty
// when both were written; else the text of the file that could not be (a box has named it
// and said why): the slot's tables and record and the key counter are then as they were,
// so that no later write stores what was refused.
[[nodiscard]] QString StoreEntry(int slot, const ManualEntry& entry, bool adding);
// Moves the counter (in memory) past every key the slots hold, before loggers are taken
// out of them: none of those keys is given out again.
void CountKeysInUse();
// The caption of the logger's settings window by its stored link.
QString SettingsWindowCaption(int slot);

// Every variable of the module back to its start value.
void Reset();

}  // namespace modAddVeloMiner
