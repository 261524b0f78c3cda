// The CSV header built from the program text of a logger's status reply: channel names
// and units of the schedule's tag. Whatever the logger sent, the header is one line that
// starts with the date and time columns, and it is never longer than the text it came
// from (each entry gives its name and unit with fewer characters than it took).

#include <fuzzer/FuzzedDataProvider.h>

#include "library/Series.h"
#include "tests/fuzz/unload/FuzzSupport.h"
#include "unload/support/modScheduleFiles.h"
#include "unload/support/modVeloMinerSettings.h"

namespace sf = modScheduleFiles;
namespace vms = modVeloMinerSettings;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzsupport::Initialize(argc, argv, 0.001);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::ResetState();
    FuzzedDataProvider in(data, size);
    const bool jobBased = in.ConsumeBool();
    const QString model = jobBased ? QStringLiteral("VX422") : QStringLiteral("VX722");
    sf::ScheduleLetters = series::ScheduleLetters(model);
    const int schedule = in.ConsumeIntegralInRange<int>(0, static_cast<int>(sf::ScheduleLetters.size()) - 1);
    vms::Model[1] = model;
    const std::string text = in.ConsumeRemainingBytesAsString();
    sf::ScheduleProgramText = fuzzsupport::Latin1(reinterpret_cast<const uint8_t*>(text.data()), text.size());

    const bool built = sf::WriteCsvHeader(1, schedule, true);
    const QString& header = sf::CsvHeader;
    fuzzsupport::Check(built == !header.isEmpty(), "a header is built exactly when there are channels");
    if (!built) return 0;
    const QString prefix = jobBased ? QStringLiteral("Date,Time,uSec,") : QStringLiteral("Date,Time,");
    fuzzsupport::Check(header.startsWith(prefix) && header.endsWith(QStringLiteral("\r\n")),
                       "one header line");
    fuzzsupport::Check(header.size() - prefix.size() - 2 < sf::ScheduleProgramText.size(),
                       "the channel list is shorter than its text");
    fuzzsupport::Check(sf::ScheduleCsvHeaders[schedule] == header, "the header is kept for the schedule");
    return 0;
}
