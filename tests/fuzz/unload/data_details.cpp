// The data details of a logged-on logger on a serial line: the status replies, then for
// the job-based series the running job ("CURJOB"), else the job list ("DIRJOBS", the
// first job taken in the chooser) and the job directory ("DIRJOB*"), for the older series
// the date order, the data amounts and the probe of each selected schedule. Each reply is
// the input's text, with or without its markers, in chunks, echoed or not. Whatever the
// logger says: a job name goes on a command line as one line between quotes; the record
// counts are numbers from the directory's own entries; a schedule is only ever
// deselected; the date order is "1" or "2"; the amounts add up. The job-based series' status
// reply then heads a replay file: its map line ends in the CRC of the bytes before it.

#include <fuzzer/FuzzedDataProvider.h>

#include <QFile>
#include <QStringList>
#include <cmath>
#include <memory>

#include "platform/FakeSerial.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/ScriptedLogger.h"
#include "tests/fuzz/unload/FuzzSupport.h"
#include "unload/engine/frmSmart.h"
#include "unload/support/modCrc16.h"
#include "unload/support/modLoggerBytes.h"
#include "unload/support/modOptions.h"
#include "unload/support/modReply.h"
#include "unload/support/modRunState.h"
#include "unload/support/modScheduleFiles.h"
#include "unload/support/modVeloMinerSettings.h"

namespace {

using fuzzsupport::Check;
namespace vms = modVeloMinerSettings;
namespace sf = modScheduleFiles;

struct Query {
    const char* command;
    const char* pass;  // put before the input's text when the input asks for the markers
    const char* end;   // put after it
};

// In the order the data details ask, each as often as it may be asked.
const Query kJobQueries[] = {
    {"STATUS10", ",", "\r"},      {"/h/U STATUS1", "iner", "\r\n"}, {"STATUS10", ",", "\r"},
    {"/H STATUS1", "S,", "\r\n"}, {"STATUS14", "S,", "\r\n"},       {"CURJOB", "", "\r"},
    {"DIRJOBS", "J,", "\r\n"},    {"DIRJOB*", "", "99;;"},
};
const Query kOlderQueries[] = {
    {"P31", ",", "\r"},
    {"STATUS10", ",", "\r"},
    {"/h/U STATUS1", "iner", "\r\n"},
    {"STATUS10", ",", "\r"},
    {"/H STATUS1", "S,", "\r\n"},
    {"2SV", ":I,0,", ":\r"},
    {"4SV", ":I,0,", ":\r"},
    {"/M/r STATUS1", "S,", "\r\n"},
    {"UA", "", "\r"},
    {"UB", "", "\r"},
    {"UC", "", "\r"},
    {"UD", "", "\r"},
    {"UX", "", "\r"},
    {"Q STATUS1", "S,", "\r\n"},
    {"Q STATUS1", "S,", "\r\n"},
    {"Q STATUS1", "S,", "\r\n"},
    {"Q STATUS1", "S,", "\r\n"},
    {"Q STATUS1", "S,", "\r\n"},
    {"/m STATUS1", "S,", "\r\n"},
};

bool Sendable(const QString& job) {
    return !job.contains(QLatin1Char('"')) && !job.contains(QLatin1Char('\r')) &&
           !job.contains(QLatin1Char('\n'));
}

// The replay header's map line against the status reply it was made from.
void CheckMapLine(const QString& status14) {
    const QString folder = fuzzsupport::FreshFolder();
    sf::LoggerDir = sf::OutputBaseDir = folder;
    sf::DataFilePath[1][0] = folder + QStringLiteral("A.khp");
    vms::CsvOutput[1][0] = 0;
    vms::ScheduleSelected[1][0] = 1;
    const bool written = sf::WriteReplayHeader(1, 0);
    sf::CloseScheduleFiles();
    Check(written == (status14.size() >= 2), "a status reply of two characters or more heads the file");
    if (!written) return;
    const QByteArray file = fuzzsupport::ReadBytes(sf::DataFilePath[1][0]);
    const QByteArray head = "<IDATA_MAP type=\"vx4xx\">\r\n";
    const QByteArray tail = "\r\n</IDATA_MAP>\r\n\r\n\r\n<ALL_DATA>\r\n";
    const qsizetype from = file.indexOf(head) + head.size();
    Check(from >= head.size() && file.endsWith(tail), "the header's lines");
    const QByteArray map = file.mid(from, file.size() - tail.size() - from);
    QString t = QStringLiteral("S,") + status14;
    t.replace(QStringLiteral("S,000000,"), QStringLiteral("S,012345,"));
    const QByteArray body = map.chopped(4);
    Check(body == modLoggerBytes::Bytes(t.chopped(4)), "the map line is the reply behind S,");
    bool hex = false;
    const uint crc = map.right(4).toUInt(&hex, 16);
    Check(hex && crc == modCrc16::Crc16(modLoggerBytes::FromBytes(body)), "the map line ends in its CRC");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzsupport::Initialize(argc, argv, 0.001);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::ResetState();
    FuzzedDataProvider in(data, size);
    const bool jobBased = in.ConsumeBool();
    const bool echo = in.ConsumeBool();
    platform::FakeSerialLine* line = fuzzsupport::OpenComLine(1);
    auto logger = std::make_unique<fuzzline::ScriptedLogger>(line, echo);
    // The chooser takes its first job where boxes are logged.
    qputenv("KOHAUL_DIALOG_LOG", (fuzzsupport::FreshFolder() + QStringLiteral("boxes.log")).toLocal8Bit());

    vms::Model[1] = jobBased ? QStringLiteral("VX422") : QStringLiteral("VX722");
    vms::PortOrAddress[1] = QStringLiteral("1");
    vms::VeloMinerLinkType[1] = links::LinkType::RS232;
    modOptions::ShowMessages = true;
    for (int k = 0; k < vms::kRow; ++k) {
        vms::ScheduleSelected[1][k] = in.ConsumeBool() ? 1 : 0;
        modRunState::ScheduleRecords[1][k] = -7;  // no count read yet
    }
    const auto selectedBefore = vms::ScheduleSelected[1];

    const QList<int> sizes = fuzzinput::ChunkSizes(in, 6, 12);
    QByteArray directory;  // what the logger says to "DIRJOB*"
    const auto answer = [&](const Query& q) {
        const bool markers = in.ConsumeIntegralInRange(0, 7) != 0;
        const QByteArray text = fuzzinput::Bytes(in.ConsumeRandomLengthString(64));
        const QByteArray reply = markers ? QByteArray(q.pass) + text + q.end : text;
        if (QByteArrayView(q.command) == "DIRJOB*") directory = reply;
        logger->answer(q.command, fuzzline::Cut(reply, sizes));
    };
    if (jobBased)
        for (const Query& q : kJobQueries)
            answer(q);
    else
        for (const Query& q : kOlderQueries)
            answer(q);

    frmSmart& smart = frmSmart::instance();
    const bool detailed = smart.GetDataDetails(1);

    for (int k = 0; k < vms::kRow; ++k)
        Check(vms::ScheduleSelected[1][k] <= selectedBefore[k], "a schedule is only ever deselected");
    const auto& records = modRunState::ScheduleRecords[1];
    if (jobBased) {
        if (detailed) Check(!smart.JobName.isEmpty(), "a job is unloaded by its name");
        Check(Sendable(smart.JobName), "a job name goes on a command line as one line between quotes");
        for (int n = 1; n <= modReply::kJobs && !modReply::JobNames[n].isEmpty(); ++n) {
            const QString& job = modReply::JobNames[n];
            Check(!job.contains(QLatin1Char(' ')) && !job.contains(QLatin1Char(',')) &&
                      !job.contains(QLatin1Char('"')),
                  "a listed job is a name of its own");
        }
        const QString letters = QStringLiteral("ABCDEFGHIJKX");
        for (int k = 0; k < vms::kRow; ++k) {
            if (records[k] == -7) continue;
            Check(std::isfinite(records[k]), "a record count is a number");
            Check(directory.contains(QByteArray("<") + letters[k].toLatin1() + ','),
                  "a record count comes from its schedule's entry");
        }
        CheckMapLine(sf::Status14Reply);
    } else {
        Check(smart.DateOrder == QLatin1String("1") || smart.DateOrder == QLatin1String("2") ||
                  smart.DateOrder.isEmpty(),
              "the date order is 1 or 2");
        if (detailed) {
            Check(!smart.DateOrder.isEmpty(), "the date order is read");
            Check(records[2] == records[0] + records[1] && modRunState::DataAmount == records[2],
                  "the amounts add up");
            Check(records[1] == -7 || records[1] < 1e6, "an amount of a million or more is no amount");
        }
    }
    return 0;
}
