// The unload utility's command line with a found.ini of a few loggers and other lines: the
// arguments are made of the loggers' keys and descriptions, blanks, quotes, "%", paths
// and other text. A command line that sends a program or commands goes to the control
// panel whole, as one argument, and nothing is unloaded; a key selects only the logger
// whose key field is exactly that key, a description only the one whose description
// field it is (any case), each the first such line among the first 50, into the slot of
// its line; one that selects nothing is said once, when boxes are on.

#include <fuzzer/FuzzedDataProvider.h>

#include <QStringList>

#include "library/CommandLine.h"
#include "platform/ProgramLauncher.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/unload/FuzzSupport.h"
#include "unload/support/modAppPath.h"
#include "unload/support/modFoundIni.h"
#include "unload/support/modOptions.h"
#include "unload/support/modVeloMinerSettings.h"

namespace {

namespace vms = modVeloMinerSettings;
using fuzzsupport::Check;

constexpr int kFields = 93;
const char* const kDescriptions[] = {"Hill", "hill", "Pump_1", "Pump", "Dam 2"};

QString OneLine(QString text) {
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return text;
}

struct Logger {
    QString key;
    QString description;
    QString record;
};

Logger MakeLogger(FuzzedDataProvider& in) {
    Logger logger;
    logger.key = QStringLiteral("::") + QString::number(in.ConsumeIntegralInRange(1, 13));
    logger.description = QLatin1String(kDescriptions[in.ConsumeIntegralInRange<size_t>(0, 4)]);
    QStringList fields;
    for (int n = 0; n < kFields; ++n)
        fields << QString::number(n);
    fields[vms::kKeyField] = logger.key;
    fields[vms::kDescriptionField] = logger.description;
    logger.record = fields.join(QLatin1Char(',')) + QLatin1Char(',');
    return logger;
}

// One piece of an argument.
QString Piece(FuzzedDataProvider& in, const std::vector<Logger>& loggers) {
    const Logger& some = loggers[in.ConsumeIntegralInRange<size_t>(0, loggers.size() - 1)];
    switch (in.ConsumeIntegralInRange(0, 7)) {
        case 0:
            return some.key;
        case 1:
            return some.description.toUpper();
        case 2:
            return some.description;
        case 3:
            return QStringLiteral(" %") + OneLine(fuzzinput::Latin1(in.ConsumeRandomLengthString(8)));
        case 4:
            return QStringLiteral(" /tmp/prog.txt");
        case 5:
            return QStringLiteral("\"");
        case 6:
            return QStringLiteral("::");
        default:
            return fuzzinput::Latin1(in.ConsumeRandomLengthString(6));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzsupport::Initialize(argc, argv, 0.0001);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::ResetState();
    FuzzedDataProvider in(data, size);
    modOptions::ShowMessages = in.ConsumeBool();

    // found.ini: loggers, and lines of other text that take a place in the file too.
    std::vector<Logger> loggers;
    QStringList lines;
    std::vector<int> lineOfLogger;
    const int count = in.ConsumeIntegralInRange(1, 8);
    for (int n = 0; n < count; ++n) {
        if (in.ConsumeIntegralInRange(0, 3) == 0) {
            lines << OneLine(fuzzinput::Latin1(in.ConsumeRandomLengthString(10))).remove(QLatin1Char('='));
            continue;
        }
        loggers.push_back(MakeLogger(in));
        lines << QString::number(loggers.size()) + QStringLiteral("veloMinerSettings=") +
                     loggers.back().record;
        lineOfLogger.push_back(static_cast<int>(lines.size()));
    }
    if (loggers.empty()) return 0;
    Check(fuzzsupport::WriteBytes(modAppPath::AppPath + QStringLiteral("found.ini"),
                                  (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8()),
          "found.ini is written");

    QStringList arguments;
    const int argumentCount = in.ConsumeIntegralInRange(1, 3);
    for (int a = 0; a < argumentCount; ++a) {
        QString argument;
        const int pieces = in.ConsumeIntegralInRange(1, 3);
        for (int p = 0; p < pieces; ++p)
            argument += Piece(in, loggers);
        arguments << argument;
    }
    modFoundIni::SetProgramArguments(arguments);
    const bool read = modFoundIni::LoadLoggerList();

    QString given = arguments.join(QLatin1Char(' '));
    given.remove(QLatin1Char('"'));
    Check(modFoundIni::CommandLineRun == !given.isEmpty(), "a command line is a run of its own");
    if (!given.contains(QStringLiteral("::")) && commandline::HoldsPath(given)) given.clear();
    Check(modFoundIni::CommandLine == given, "the command line is the arguments without quotes");

    int filled = 0;
    int filledSlot = 0;
    for (int slot = 1; slot <= vms::kSlots; ++slot) {
        if (vms::SettingsRecords[slot].isEmpty()) continue;
        ++filled;
        filledSlot = slot;
    }
    const auto& launches = fuzzsupport::Launches();
    const bool handedOver = given.startsWith(QStringLiteral("::")) &&
                            (commandline::HoldsPath(given, 2) || given.contains(QLatin1Char('%')));
    if (handedOver) {
        Check(!read && filled == 0, "a command line for the control panel unloads nothing");
        Check(launches.size() == 1 && launches[0].program.endsWith(QStringLiteral("/kohaulop")) &&
                  launches[0].arguments == QStringList{given},
              "the control panel gets the command line as one argument");
        return 0;
    }
    Check(read && launches.empty(), "a command line for the unload utility is read here");
    if (given.isEmpty()) {
        Check(filled == static_cast<int>(loggers.size()), "no command line unloads every logger");
        return 0;
    }

    // The logger the command line names: the first line among the first 50 whose key field
    // is the key, or whose description field is the description in any case.
    const bool byKey = given.startsWith(QStringLiteral("::"));
    int expected = 0;
    for (size_t k = 0; k < loggers.size() && expected == 0; ++k) {
        const bool names =
            byKey ? loggers[k].key == given : loggers[k].description.compare(given, Qt::CaseInsensitive) == 0;
        if (names && lineOfLogger[k] <= vms::kSlots) expected = lineOfLogger[k];
    }
    Check(filled <= 1, "a command line selects one logger at most");
    Check(filledSlot == expected,
          "the command line selects the first logger it names, in the slot of its line");
    const size_t boxes = fuzzsupport::Boxes().size();
    Check(boxes == (expected == 0 && modOptions::ShowMessages ? 1u : 0u),
          "a command line that names no logger is said once, when boxes are on");
    return 0;
}
