/*
 * Backs the window for adding or changing a logger by hand by checking what was typed into it and
 * storing it into a slot of the modVeloMinerSettings tables. The window's choices reach the code
 * through the module flags, which pick the link fields WriteEntry fills. StoreEntry then builds
 * the slot's record and writes options.ini and found.ini, putting the tables and key counter back
 * when either write fails. Logger keys take the form "::" plus a number and come from the options
 * counter Icons, which MakeLoggerKey and CountKeysInUse keep above every key the slots hold.
 */
#include "options/maintenance/modAddVeloMiner.h"

#include <QStringList>
#include <algorithm>

#include "library/Links.h"
#include "library/modFoundIni.h"
#include "library/modLanguage.h"
#include "library/modLinkAddress.h"
#include "library/modOptions.h"
#include "library/modVeloMinerSettings.h"
#include "platform/VbConvert.h"

namespace modAddVeloMiner {

bool AddFormEditMode = false;
bool EthernetSelected = false;
bool DialupSelected = false;
int TestSlot = 0;

void Reset() {
    AddFormEditMode = false;
    EthernetSelected = false;
    DialupSelected = false;
    TestSlot = 0;
}

namespace vm = modVeloMinerSettings;

// Built on the first call and shared by every later one, so callers get the same list object each
// time.
const QStringList& ModelList() {
    static const QStringList models{
        QStringLiteral("VX42"),  QStringLiteral("VX43"),  QStringLiteral("VX47"),  QStringLiteral("VX422"),
        QStringLiteral("VX937"), QStringLiteral("VX927"), QStringLiteral("VX922"), QStringLiteral("VX737"),
        QStringLiteral("VX727"), QStringLiteral("VX722"), QStringLiteral("VX76"),  QStringLiteral("VX73"),
        QStringLiteral("VX72"),
    };
    return models;
}

const QStringList& SeriesList() {
    static const QStringList series{QStringLiteral("Series 3"), QStringLiteral("Series 2"),
                                    QStringLiteral("Series 1")};
    return series;
}

const QStringList& BaudList() {
    static const QStringList bauds{
        QStringLiteral("300"),   QStringLiteral("600"),   QStringLiteral("1200"),  QStringLiteral("4800"),
        QStringLiteral("9600"),  QStringLiteral("14400"), QStringLiteral("19200"), QStringLiteral("28800"),
        QStringLiteral("38400"), QStringLiteral("56000"), QStringLiteral("57600"), QStringLiteral("115200"),
    };
    return bauds;
}

// A substring test: VX42, VX43, VX47 and VX422 match, while VX737 or VX76 do not.
bool IsJobModel(const QString& model) {
    return model.contains(QLatin1String("VX4"));
}

QString TcpAddressProblem(const QString& addressCaption, const QString& address) {
    if (modLinkAddress::UsableHost(address)) return QString();
    const QString named =
        QStringLiteral("The ") + addressCaption + QStringLiteral(" \"") + address + QStringLiteral("\" ");
    // A ":" gets its own message because it names why the address cannot be stored, not only that
    // it is unusable.
    if (address.contains(QLatin1Char(':')))
        return named + QStringLiteral(
                           "holds a \":\": an IPv6 address cannot be stored. Please enter the "
                           "veloMiner's host name or its IPv4 address (four numbers from 0 to 255 "
                           "separated by \".\").     ");
    return named + QStringLiteral(
                       "is neither a host name nor an IP address. Please enter the veloMiner's host "
                       "name (letters, digits, \"-\", \"_\" and \".\", without blanks) or its IP address "
                       "(four numbers from 0 to 255 separated by \".\").     ");
}

QString TcpPortProblem(const QString& portCaption, const QString& port) {
    if (modLinkAddress::UsablePort(port)) return QString();
    return QStringLiteral("The ") + portCaption + QStringLiteral(" \"") + port +
           QStringLiteral("\" is no port number. Please enter a whole number from 1 to 65535.     ");
}

QString ConnectionTimeoutProblem(const QString& caption, const QString& seconds) {
    if (seconds.isEmpty()) return QString();
    // Only plain digits pass, so "+5", "-5" or " 5", which toInt would read, are refused here.
    bool digits = true;
    for (const QChar c : seconds)
        digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    bool number = false;
    // A digit string too long for an int leaves number false, so it is refused like any other bad
    // value. For example "0" gives 0 and "40000" is above 32767, so both return a message.
    const int value = digits ? seconds.toInt(&number) : 0;
    if (number && value >= kLeastConnectionTimeout && value <= kMostConnectionTimeout) return QString();
    return QStringLiteral("The ") + caption + QStringLiteral(" \"") + seconds +
           QStringLiteral(
               "\" is not one KoHaul can use: it takes a whole number of seconds from %1 to %2.     ")
               .arg(kLeastConnectionTimeout)
               .arg(kMostConnectionTimeout);
}

int FirstFreeSlot() {
    // TestSlot is skipped so that a logger stored while a Test runs never lands on the slot that
    // Test uses.
    for (int s = 1; s <= vm::kSlots; ++s)
        if (vm::SettingsRecords[s].isEmpty() && s != TestSlot) return s;
    return 0;
}

int LastFreeSlot() {
    // TestSlot is not skipped here, because this is the search that picks the Test's slot in the
    // first place.
    for (int s = vm::kSlots; s >= 1; --s)
        if (vm::SettingsRecords[s].isEmpty()) return s;
    return 0;
}

void WriteEntry(int s, const ManualEntry& e, bool adding) {
    if (!vm::IsSlot(s)) return;
    // Only a new logger has its save folder, description and database output reset; a changed
    // logger keeps them.
    if (adding) {
        vm::OutputDir[s].clear();
        vm::Description[s].clear();
        vm::MdbOutput[s] = QStringLiteral("0");
    }
    // A changed logger keeps its model as stored: its window shows the model and series cut
    // out of it, locked, and putting those pieces back together would change a model they
    // do not describe ("Unknown", the search's model for a logger that named none).
    if (adding) vm::Model[s] = IsJobModel(e.model) ? e.model : e.model + QLatin1Char(' ') + e.series;
    vm::SerialNumber[s] = e.serial;

    // EthernetSelected is tested before DialupSelected, so TCP/IP wins if both flags are set. Each
    // branch clears the fields its link does not use, so no values from an earlier link are left
    // behind.
    if (EthernetSelected) {
        vm::PortOrAddress[s] = e.ip + QLatin1Char(':') + e.tcpPort;
        vm::IpAddress[s] = e.ip;
        vm::IpPort[s] = e.tcpPort;
        for (QString* field : {&vm::BaudOrPhone[s], &vm::ParityOrModemInit[s], &vm::DataBitsOrModemBaud[s],
                               &vm::StopBits[s], &vm::FlowControl[s]})
            field->clear();
    } else if (DialupSelected) {
        vm::PortOrAddress[s] = e.modemPort;
        vm::BaudOrPhone[s] = e.phone;
        vm::ParityOrModemInit[s] = e.init;
        vm::DataBitsOrModemBaud[s] = e.modemBaud;
        vm::StopBits[s].clear();
        vm::FlowControl[s].clear();
    } else {
        vm::PortOrAddress[s] = e.port;
        vm::BaudOrPhone[s] = e.baud;
        vm::ParityOrModemInit[s] = e.parity;
        vm::DataBitsOrModemBaud[s] = e.dataBits;
        vm::StopBits[s] = e.stopBits;
        vm::FlowControl[s] = e.flow;
    }
    vm::LoggerPassword[s] = e.password;
    // An empty time-out is stored as "10" seconds. ConnectionTimeoutProblem lets empty pass for
    // this reason.
    vm::ConnectionTimeout[s] = e.timeout.isEmpty() ? QStringLiteral("10") : e.timeout;
    // The link type is derived from the fields just written, so it always matches the branch taken
    // above.
    vm::VeloMinerLinkType[s] =
        links::DeriveLinkType(vm::PortOrAddress[s], vm::BaudOrPhone[s], vm::StopBits[s]);
}

namespace {

// Key numbers beyond this are no counter anyone meant.
constexpr double kHighestKeyNumber = 1e15;

// The number a counter or a key's digits hold; 0 for none.
qint64 KeyNumber(const QString& text) {
    // Text that is not a number, or is zero or negative, counts as 0. Larger values are capped, so
    // "::99999999999999999999" gives 1e15 rather than overflowing qint64.
    const double number = platform::ToDouble(text).value_or(0);
    return number > 0 ? static_cast<qint64>(std::min(number, kHighestKeyNumber)) : 0;
}

// The highest key number given out: the counter as this run last moved it (an options.ini
// that could not be written still holds an older one) and every slot's key but `except`'s.
qint64 HighestKeyNumber(int except) {
    // Only keys beginning with "::" count. For "::42" the digits after the prefix give 42.
    qint64 highest = KeyNumber(modOptions::Icons);
    for (int k = 1; k <= vm::kSlots; ++k)
        if (k != except && vm::LoggerKey[k].startsWith(QLatin1String("::")))
            highest = std::max(highest, KeyNumber(vm::LoggerKey[k].mid(2)));
    return highest;
}

}  // namespace

void MakeLoggerKey(int s) {
    if (!vm::IsSlot(s)) return;
    // The in-memory counter is taken before ReadOption replaces Icons with the value in the file,
    // so both values take part in the maximum.
    const qint64 given = HighestKeyNumber(s);
    modOptions::ReadOption(QStringLiteral("Options"), QStringLiteral("Icons"));
    // The floor of 1 makes the first key "::2". Example: an in-memory counter of 7, a file counter
    // of 5 and a slot key "::9" give a highest of 9, so the key is "::10" and the counter becomes
    // "10".
    const qint64 highest = std::max({given, KeyNumber(modOptions::Icons), qint64{1}});
    const QString number = QString::number(highest + 1);
    vm::LoggerKey[s] = QStringLiteral("::") + number;
    modOptions::Icons = number;
}

QString StoreEntry(int s, const ManualEntry& e, bool adding) {
    if (!vm::IsSlot(s)) return QStringLiteral("no veloMiner to store");
    // The slot's tables and the counter are saved before anything is written, so a failed file
    // write can put them back.
    const vm::SlotTables before = vm::TakeSlotTables(s);
    const QString iconsBefore = modOptions::Icons;
    WriteEntry(s, e, adding);
    if (adding) {
        MakeLoggerKey(s);
        vm::AddedByHand[s] = 1;
    }
    // The record as the tables hold it; the settings window's values follow once it is
    // stored. A password that cannot be protected is told by that save.
    vm::SettingsRecords[s] = vm::BuildVeloMinerRecord(s);
    // options.ini first, with the counter past the new key: a found.ini that held a key
    // the stored counter has not passed could see it given out again. An options.ini
    // refused (and told) leaves found.ini unwritten.
    QString refused;
    if (!modOptions::WriteOptionsFile())
        refused = QStringLiteral("options.ini could not be written");
    else if (!modFoundIni::WriteFoundIni())
        refused = QStringLiteral("found.ini could not be written");
    // Success returns this empty string. Any other value names the file that could not be written.
    if (refused.isEmpty()) return refused;
    vm::PutBackSlotTables(s, before);
    modOptions::Icons = iconsBefore;
    return refused;
}

void CountKeysInUse() {
    // HighestKeyNumber(0) leaves out no slot, because slot numbers start at 1.
    modOptions::Icons = QString::number(std::max<qint64>(HighestKeyNumber(0), 1));
}

QString SettingsWindowCaption(int s) {
    const bool lang = modLanguage::LanguageInUse;
    auto word = [&](int entry, const char* english) {
        // With a language in use, the table text is padded with a blank on each side to match the
        // spacing of the English strings.
        return lang ? QLatin1Char(' ') + modLanguage::GetLangText(entry) + QLatin1Char(' ')
                    : QString::fromLatin1(english);
    };
    const QString head = QLatin1Char(' ') + vm::Model[s];
    const QString& port = vm::PortOrAddress[s];
    // The link type is derived again from the stored fields rather than read from
    // VeloMinerLinkType, so the caption always follows what the fields hold now.
    switch (links::DeriveLinkType(port, vm::BaudOrPhone[s], vm::StopBits[s])) {
        case links::LinkType::Ethernet:
            return head + word(807, " veloMiner at ") + port;
        case links::LinkType::Dialup:
            return head + word(806, " veloMiner via Modem on Com ") + port;
        default:
            return head + word(805, " veloMiner on Com ") + port + QStringLiteral(" @ ") +
                   vm::BaudOrPhone[s] + QLatin1Char(',') + vm::ParityOrModemInit[s] + QLatin1Char(',') +
                   vm::DataBitsOrModemBaud[s] + QLatin1Char(',') + vm::StopBits[s] + QLatin1Char(',') +
                   vm::FlowControl[s];
    }
}

}  // namespace modAddVeloMiner
