// The control panel's identification of the logger on a serial line: the wake-up, the
// password line, "TEST0" (answered or not, its line after other text and followed by
// more, in chunks, echoed or not), the locked prompt and the password prompt (answered
// with a password the logger accepts or not, or cancelled), and for a job-based logger
// its version line and serial number. Whatever the logger says: the model is one of the
// table's or none, and the same as the reply's own line alone gives; the version and the
// serial keep their lengths; and the logger's record still holds its 93 fields and reads
// back to itself, so found.ini keeps every logger.
#include <fuzzer/FuzzedDataProvider.h>

#include <QSet>
#include <QStringList>
#include <memory>

#include "library/modIdentify.h"
#include "library/modVeloMinerSettings.h"
#include "platform/FakeSerial.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/ScriptedLogger.h"
#include "tests/fuzz/panel/PanelFuzz.h"

using panelfuzz::Require;
namespace vms = modVeloMinerSettings;
namespace id = modIdentify;

namespace {

// What the logger says, as the input gives it.
struct Script {
    bool echo = false;
    QList<int> sizes;
    bool answersTest0 = true;
    QByteArray before, reply, after;  // the reply to TEST0: before, "T,", reply, CR, after
    bool prompts = false;             // the locked prompt "<<" to DEL
    bool typesPassword = false;
    bool accepts = false;
    QByteArray version, serial;  // the lines to "/h/U/N" and "CHARAC1"
};

struct Outcome {
    QString model, series, version, serial, record;
    QString password;  // the record holds it sealed, differently each time
    bool operator==(const Outcome& o) const {
        QStringList mine = record.split(QLatin1Char(','));
        QStringList theirs = o.record.split(QLatin1Char(','));
        if (mine.size() > 73 && theirs.size() > 73) mine[73] = theirs[73];
        return model == o.model && series == o.series && version == o.version && serial == o.serial &&
               mine == theirs && password == o.password;
    }
};

Outcome Identify(const Script& s, bool alone) {
    panelfuzz::ResetProgram();
    platform::FakeSerialLine* line = panelfuzz::OpenComLine();
    auto logger = std::make_unique<fuzzline::ScriptedLogger>(line, s.echo && !alone);
    const QList<int> sizes = alone ? QList<int>() : s.sizes;
    const QByteArray test0 = alone ? "T," + s.reply + "\r" : s.before + "T," + s.reply + "\r" + s.after;
    // A second round after an accepted password gets the same answers.
    for (int round = 0; round < 2; ++round) {
        if (s.answersTest0) logger->answer("TEST0", fuzzline::Cut(test0, sizes));
        if (s.prompts) logger->answer("\x7f", {"<<"});
        // Read after a pause, without a wait of its own.
        logger->answerAtOnce("/h/U/N", s.version);
        logger->answer("CHARAC1", fuzzline::Cut(s.serial, sizes));
    }
    if (s.accepts) logger->answer("pw,1", {"Accepted\r"});
    if (s.typesPassword)
        panelfuzz::Boxes().queueText(QStringLiteral("pw,1"));
    else
        panelfuzz::Boxes().queueCancel();

    // A logger of the older series with a record of its own, as the search or the
    // manual set-up leave it.
    vms::CurrentVeloMiner = 1;
    vms::SettingsRecords[1] = QStringLiteral("1,VX722 Series 2,1234,9600,None,8,1,SWFC,") +
                              QStringLiteral("0,").repeated(84) + QStringLiteral("10,");
    vms::ParseVeloMinerSettings(1);
    vms::ConnectionTimeout[1] = QStringLiteral("1");
    id::IdentifyLogger(true);

    return Outcome{id::FoundModel[1],
                   id::SeriesText[1],
                   id::FoundVersion[1],
                   id::FoundSerial[1],
                   vms::BuildVeloMinerRecord(1),
                   vms::LoggerPassword[1]};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    panelfuzz::Start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    Script s;
    s.echo = in.ConsumeBool();
    s.sizes = fuzzinput::ChunkSizes(in, 6, 12);
    s.answersTest0 = in.ConsumeIntegralInRange(0, 3) != 0;
    s.prompts = in.ConsumeBool();
    s.typesPassword = in.ConsumeBool();
    s.accepts = in.ConsumeBool();
    s.before = fuzzinput::Without(fuzzinput::Bytes(in.ConsumeRandomLengthString(16)), "T,");
    s.reply = fuzzinput::Bytes(in.ConsumeRandomLengthString(48)).replace('\r', ' ');
    s.version = fuzzinput::Bytes(in.ConsumeRandomLengthString(40));
    s.serial = fuzzinput::Bytes(in.ConsumeRandomLengthString(40));
    // What follows the reply's line holds no "T," that a later wait could take for it.
    s.after = fuzzinput::Without(fuzzinput::Bytes(in.ConsumeRemainingBytesAsString()), "T,");

    const Outcome whole = Identify(s, false);
    const Outcome alone = Identify(s, true);
    const auto describe = [](const Outcome& o) {
        return o.model + QLatin1Char('|') + o.series + QLatin1Char('|') + o.version + QLatin1Char('|') +
               o.serial + QLatin1Char('|') + o.record;
    };
    Require(whole == alone, "the reply's own line alone identifies the logger",
            describe(whole) + QLatin1Char('\n') + describe(alone));

    QSet<QString> models{QString()};
    for (const auto& banner : id::JobBanners())
        models << banner.model;
    for (const auto& code : id::OlderCodes())
        models << code.model;
    Require(models.contains(whole.model), "the model is one the table names, or none", whole.model);
    Require(whole.version.size() <= 9 && whole.serial.size() <= 6,
            "the version and serial keep their lengths");
    Require(whole.record.count(QLatin1Char(',')) == 93 && !whole.record.contains(QLatin1Char('\r')) &&
                !whole.record.contains(QLatin1Char('\n')),
            "the record holds its 93 fields on one line", whole.record);
    vms::ClearVeloMinerSlot(1);
    vms::SettingsRecords[1] = whole.record;
    vms::ParseVeloMinerSettings(1);
    Require(vms::BuildVeloMinerRecord(1) == whole.record, "the record reads back to itself", whole.record);
    return 0;
}
