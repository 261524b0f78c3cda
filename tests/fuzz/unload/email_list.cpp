// A logger's e-mail list as the unload utility reads it before its e-mails. The first
// byte chooses the logger's series and the file. Either a list as the control panel
// writes it (descriptions, then one line per schedule character and address): every
// address then comes once, with the characters of its lines in file order. Or any bytes:
// each recipient is the address of one of the list's address lines before its first short
// line, on one line; no address comes twice, no line counts twice, at most 240 count.

#include <fuzzer/FuzzedDataProvider.h>

#include <QStringList>
#include <utility>
#include <vector>

#include "platform/TextFile.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/unload/FuzzSupport.h"
#include "unload/delivery/modSMTP.h"
#include "unload/support/modAppPath.h"
#include "unload/support/modVeloMinerSettings.h"

namespace {

using fuzzsupport::Check;
namespace vms = modVeloMinerSettings;

bool OneLine(const QString& text) {
    return !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n'));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzsupport::Initialize(argc, argv, 0.0001);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::ResetState();
    FuzzedDataProvider in(data, size);
    const bool jobSeries = in.ConsumeBool();
    vms::CurrentVeloMiner = 1;
    vms::Model[1] = jobSeries ? QStringLiteral("VX422") : QStringLiteral("VX722");
    const QString path = modAppPath::AppPath + QStringLiteral("emaillist7.ini");
    const QString letters = jobSeries ? QStringLiteral("0ABCDEFGHIJKX") : QStringLiteral("0ABCDX");

    if (in.ConsumeBool()) {
        // As the control panel writes it: addresses of one line with an "@" after their
        // first character.
        QStringList lines;
        std::vector<std::pair<QString, QString>> expected;  // address, characters
        const int descriptions = in.ConsumeIntegralInRange(0, 3);
        for (int d = 0; d < descriptions; ++d) {
            const QChar c = letters[in.ConsumeIntegralInRange<qsizetype>(0, letters.size() - 1)];
            QString text = fuzzinput::Latin1(in.ConsumeRandomLengthString(10));
            text.remove(QLatin1Char('\r'));
            text.remove(QLatin1Char('\n'));
            lines << c + QStringLiteral(";") + QStringLiteral("Site ") + text;
        }
        while (in.remaining_bytes() > 0 && expected.size() < 30) {
            const QChar c = letters[in.ConsumeIntegralInRange<qsizetype>(0, letters.size() - 1)];
            QString local = fuzzinput::Latin1(in.ConsumeRandomLengthString(6));
            local.removeIf([](QChar ch) {
                return ch == QLatin1Char('\r') || ch == QLatin1Char('\n') || ch == QLatin1Char(';') ||
                       ch.unicode() < 0x20;
            });
            const QString address = QStringLiteral("a") + local + QStringLiteral("@site.example");
            lines << c + QStringLiteral(":") + address;
            auto it = std::find_if(expected.begin(), expected.end(),
                                   [&](const auto& entry) { return entry.first == address; });
            if (it == expected.end())
                expected.emplace_back(address, QString(c));
            else
                it->second += c;
        }
        Check(fuzzsupport::WriteBytes(path,
                                      (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8()),
              "the list is written");
        modSMTP::LoadEmailList(QStringLiteral("::7"));
        for (int k = 1; k <= modSMTP::kMaxEmailEntries; ++k) {
            const modSMTP::EmailEntry& entry = modSMTP::EmailEntries[k];
            if (k > static_cast<int>(expected.size())) {
                Check(entry.isEmpty(), "no recipient beyond the list's");
                continue;
            }
            const auto& [address, characters] = expected[static_cast<size_t>(k - 1)];
            Check(entry.address == address && entry.schedules == characters,
                  "each address once, with the characters of its lines");
        }
        return 0;
    }

    const QByteArray file = fuzzinput::Bytes(in.ConsumeRemainingBytesAsString());
    Check(fuzzsupport::WriteBytes(path, file), "the list is written");
    modSMTP::LoadEmailList(QStringLiteral("::7"));

    // The address lines the reading may take: those before the first short line.
    QStringList addressLines;
    for (const QString& line : platform::DecodeLines(file)) {
        if (line.size() < 3) break;
        if (!line.contains(QLatin1Char(';'))) addressLines << line;
    }
    qsizetype characters = 0;
    QStringList seen;
    bool ended = false;
    for (int k = 1; k <= modSMTP::kMaxEmailEntries; ++k) {
        const modSMTP::EmailEntry& entry = modSMTP::EmailEntries[k];
        if (entry.isEmpty()) {
            ended = true;
            continue;
        }
        Check(!ended, "the recipients follow one another");
        Check(OneLine(entry.address) && !seen.contains(entry.address), "a recipient is one line, once");
        seen << entry.address;
        bool found = false;
        for (const QString& line : std::as_const(addressLines))
            found = found || line.mid(2) == entry.address;
        Check(found, "a recipient is the address of one of the list's lines");
        characters += entry.schedules.size();
    }
    Check(characters <= std::min<qsizetype>(addressLines.size(), modSMTP::kMaxEmailEntries),
          "no address line counts twice, at most 240 count");
    for (const QString& description : modSMTP::ScheduleDescriptions)
        Check(OneLine(description), "a description is one line");
    return 0;
}
