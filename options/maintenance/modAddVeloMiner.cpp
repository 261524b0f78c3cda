#include "options/maintenance/modAddVeloMiner.h"

#include <algorithm>

#include "library/Links.h"
#include "library/modLanguage.h"
#include "library/modOptions.h"
#include "library/modVeloMinerSettings.h"
#include "platform/VbConvert.h"

namespace modAddVeloMiner {

bool AddFormEditMode = false;
bool EthernetSelected = false;
bool DialupSelected = false;
bool SkipListRefill = false;

void Reset() {
    AddFormEditMode = false;
    EthernetSelected = false;
    DialupSelected = false;
    SkipListRefill = false;
}

namespace vm = modVeloMinerSettings;

bool IsJobModel(const QString& model) {
    return model.contains(QLatin1String("VX4"));
}

int FirstFreeSlot() {
    for (int s = 1; s <= vm::kSlots; ++s)
        if (vm::SettingsRecords[s].isEmpty()) return s;
    return 0;
}

void WriteEntry(int s, const ManualEntry& e, bool adding) {
    if (!vm::IsSlot(s)) return;
    if (adding) {
        vm::OutputDir[s].clear();
        vm::Description[s].clear();
        vm::MdbOutput[s] = QStringLiteral("0");
    }
    const bool job = IsJobModel(e.model);
    if (!job)
        vm::Model[s] = e.model + QLatin1Char(' ') + e.series;
    else if (adding)
        vm::Model[s] = e.model;
    vm::SerialNumber[s] = e.serial;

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
    vm::ConnectionTimeout[s] = e.timeout.isEmpty() ? QStringLiteral("10") : e.timeout;
    vm::VeloMinerLinkType[s] =
        links::DeriveLinkType(vm::PortOrAddress[s], vm::BaudOrPhone[s], vm::StopBits[s]);
}

void MakeLoggerKey(int s) {
    if (!vm::IsSlot(s)) return;
    modOptions::Icons = modOptions::ReadOption(QStringLiteral("Options"), QStringLiteral("Icons"));
    auto highest = static_cast<qint64>(platform::ToDouble(modOptions::Icons).value_or(1));
    for (int k = 1; k <= vm::kSlots; ++k) {
        const QString& key = vm::LoggerKey[k];
        if (k == s || !key.startsWith(QLatin1String("::"))) continue;
        highest = std::max(highest, key.mid(2).toLongLong());
    }
    const QString number = QString::number(highest + 1);
    vm::LoggerKey[s] = QStringLiteral("::") + number;
    modOptions::Icons = number;
}

QString SettingsWindowCaption(int s) {
    const bool lang = modLanguage::LanguageInUse;
    auto word = [&](int entry, const char* english) {
        return lang ? QLatin1Char(' ') + modLanguage::GetLangText(entry) + QLatin1Char(' ')
                    : QString::fromLatin1(english);
    };
    const QString head = QLatin1Char(' ') + vm::Model[s];
    const QString& port = vm::PortOrAddress[s];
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
