// The unload utility's identification: the logger's reply to "/H TEST0" on a serial line,
// in chunks, after other text (an echo, a prompt, anything but "T,") and followed by more
// (no "T," either).
// The model and the major version come from the reply's own line alone: the same as when
// the logger sends nothing but that line, in one piece. The model is one of the table's or
// none, and only a job-based logger is asked "TEST1".

#include <fuzzer/FuzzedDataProvider.h>

#include <QSet>
#include <memory>

#include "platform/FakeSerial.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/ScriptedLogger.h"
#include "tests/fuzz/unload/FuzzSupport.h"
#include "unload/support/modIdentify.h"
#include "unload/support/modRS232.h"

namespace {

using fuzzsupport::Check;

struct Outcome {
    bool identified = false;
    QString model;
    int version = 0;
    bool askedTest1 = false;
    bool operator==(const Outcome&) const = default;
};

Outcome Identify(const QByteArray& test0, const QList<int>& sizes, bool echo, bool answerTest1) {
    fuzzsupport::ResetState();
    platform::FakeSerialLine* line = fuzzsupport::OpenComLine(1);
    auto logger = std::make_unique<fuzzline::ScriptedLogger>(line, echo);
    logger->answer("/H TEST0", fuzzline::Cut(test0, sizes));
    if (answerTest1) logger->answer("TEST1", {"T,1\r\n"});
    modIdentify::FirmwareMajorVersion = -1;
    Outcome outcome;
    outcome.identified = modIdentify::IdentifyLogger(QStringLiteral("9600"));
    outcome.model = modIdentify::FoundModel[modRS232::CurrentComPort];
    outcome.version = modIdentify::FirmwareMajorVersion;
    outcome.askedTest1 = logger->commands().contains("TEST1");
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzsupport::Initialize(argc, argv, 0.001);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const bool echo = in.ConsumeBool();
    const bool answerTest1 = in.ConsumeBool();
    const QList<int> sizes = fuzzinput::ChunkSizes(in, 8, 16);
    const QByteArray before = fuzzinput::Without(fuzzinput::Bytes(in.ConsumeRandomLengthString(24)), "T,");
    QByteArray reply = fuzzinput::Bytes(in.ConsumeRandomLengthString(64));
    reply.replace('\r', ' ');
    // What follows is no answer of its own: it holds no "T," that a later wait could take.
    const QByteArray after = fuzzinput::Without(fuzzinput::Bytes(in.ConsumeRemainingBytesAsString()), "T,");

    const Outcome whole = Identify(before + "T," + reply + "\r" + after, sizes, echo, answerTest1);
    const Outcome alone = Identify("T," + reply + "\r", {}, false, answerTest1);
    Check(whole == alone, "the reply's own line alone identifies the logger");

    static const QSet<QString> models{QString(),
                                      QStringLiteral("VX42"),
                                      QStringLiteral("VX43"),
                                      QStringLiteral("VX47"),
                                      QStringLiteral("VX422"),
                                      QStringLiteral("VX72"),
                                      QStringLiteral("VX73"),
                                      QStringLiteral("VX76"),
                                      QStringLiteral("VX722"),
                                      QStringLiteral("VX727"),
                                      QStringLiteral("VX737"),
                                      QStringLiteral("VX922"),
                                      QStringLiteral("VX927"),
                                      QStringLiteral("VX937")};
    Check(models.contains(whole.model), "the model is one the table names, or none");
    const bool jobBased = whole.model.startsWith(QStringLiteral("VX4"));
    Check(whole.askedTest1 == jobBased, "only a job-based logger is asked TEST1");
    Check(whole.identified == (!jobBased || answerTest1),
          "the identification fails only on an unanswered query");
    if (!jobBased) Check(whole.version == -1, "an older-series logger leaves the version as it was");
    return 0;
}
