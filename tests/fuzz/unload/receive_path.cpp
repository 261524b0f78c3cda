// kohaul's receive path fed the unload streams of both series as the logger simulator
// writes them, cut into chunks the input decides, with bytes flipped where it says. What
// the schedule's files get must not depend on how the link cut the stream; an untouched
// stream reaches the files whole, line for line, up to a record of a wrong length, where it
// counts as cut; nothing is held between chunks but the line the last chunk left
// unfinished and the older series' last record.

#include <fuzzer/FuzzedDataProvider.h>

#include <QDir>
#include <QStringList>

#include "library/Series.h"
#include "tests/fuzz/unload/FuzzSupport.h"
#include "tests/sim/RecordFormat.h"
#include "unload/engine/frmSmart.h"
#include "unload/engine/frmTaskbar.h"
#include "unload/engine/modReceive.h"
#include "unload/support/modOptions.h"
#include "unload/support/modRunState.h"
#include "unload/support/modScheduleFiles.h"
#include "unload/support/modVeloMinerSettings.h"

namespace {

namespace vms = modVeloMinerSettings;
namespace run = modRunState;
namespace sf = modScheduleFiles;
namespace rx = modReceive;

// What the schedule and its logger are.
struct Setup {
    bool jobBased = false;
    bool csv = true;
    bool html = false;
    bool mdbWorkFile = false;
    bool channels = false;  // the program text names a channel of A: CSV files get a header
    int dateOrder = 1;
};

// The header of an older-series CSV schedule whose program names a channel.
const QByteArray kHeader = "Date,Time,T (C)\r\n";

// An unload stream of schedule A, and what of it the files must get.
struct Stream {
    QByteArray bytes;
    QByteArray written;  // every line the data (or raw stream) file gets after its header
    qint64 records = 0;
    bool cut = false;  // a record of a wrong length cuts the stream
};

Stream MakeStream(const Setup& s, FuzzedDataProvider& in) {
    const qint64 records = in.ConsumeIntegralInRange<qint64>(0, 40);
    const int channels = in.ConsumeIntegralInRange(1, 4);
    const qint64 startUs = sim::FromCivil({2008, 5, 5, 12, 0, 0, 0}) +
                           in.ConsumeIntegralInRange<qint64>(0, 400000000) * sim::kMicrosPerSecond;
    const qint64 intervalUs = in.ConsumeIntegralInRange<qint64>(1, 90000000) * 1000;
    const uint8_t badLength = in.ConsumeIntegral<uint8_t>();
    auto values = [channels](QByteArray& out, qint64 i) {
        for (int c = 0; c < channels; ++c) {
            const qint64 v = ((i + 1) * (2 * c + 7919) + c * 104729) % 100000;
            out.append(',');
            sim::AppendNumber(out, v / 1000);
            out.append('.');
            sim::AppendNumber(out, v % 1000, 3);
        }
    };
    Stream stream;
    stream.records = records;
    QByteArray& out = stream.bytes;
    if (s.jobBased) {
        QList<QByteArray> names;
        for (int c = 0; c < channels; ++c)
            names << "T" + QByteArray::number(c);
        sim::AppendJobScheduleLine(out, 1, startUs, 'A', names);
        for (qint64 i = 0; i < records; ++i) {
            const qsizetype start =
                sim::BeginJobRecord(out, 1, i + 1, startUs + i * intervalUs, 'A', channels);
            values(out, i);
            const bool bad = (badLength >> (i % 8)) & 1;
            if (bad && !stream.cut) {
                stream.cut = true;
                stream.written = out.left(start);
                stream.records = i;
            }
            sim::EndJobRecord(out, start, bad);
        }
        if (!stream.cut) stream.written = out;
        sim::AppendJobEndRecord(out, 1, records, startUs + records * intervalUs, 'A');
        return stream;
    }
    if (records == 0) out += "No Data Found\r\n";
    for (qint64 i = 0; i < records; ++i) {
        const qint64 us = startUs + i * intervalUs;
        if (s.csv) {
            sim::AppendOlderDateTime(out, us, s.dateOrder);
        } else {
            out += "R,A,";
            sim::AppendReplaySeconds(out, us);
        }
        values(out, i);
        out += s.csv ? "\r\n" : ",0\r\n";
    }
    stream.written = records == 0 ? QByteArray() : out;
    if (!s.csv && records > 0) out += "E,A," + QByteArray::number(records) + ",3::\r\n";
    out += '&';
    return stream;
}

// What a transfer left behind.
struct Outcome {
    QByteArray data;  // the data file, or the raw stream file of a job-based CSV schedule
    QByteArray html;
    QByteArray mdb;
    qint64 lines = 0;
    qint64 records = 0;
    QString latest;
    bool ended = false;
    bool cut = false;
    bool failed = false;
    bool operator==(const Outcome&) const = default;
};

// The file's bytes; the replay header's date line, which holds the time of writing, left out.
QByteArray Bytes(const QString& path) {
    QByteArray bytes = fuzzsupport::ReadBytes(path);
    const qsizetype date = bytes.indexOf("\r\n<Date>");
    if (date >= 0) bytes.remove(date, bytes.indexOf('\n', date + 2) - date);
    return bytes;
}

// Schedule A of slot 1 transferred into the folder, the chunks handed over one by one.
Outcome Transfer(const Setup& s, const QList<QByteArray>& chunks) {
    fuzzsupport::ResetState();
    const QString model = s.jobBased ? QStringLiteral("VX422") : QStringLiteral("VX722");
    vms::Model[1] = model;
    vms::Description[1] = QStringLiteral("Hill");
    vms::ScheduleSelected[1][0] = 1;
    vms::CsvOutput[1][0] = s.csv ? 1 : 0;
    vms::HtmlOutput[1][0] = s.html ? 1 : 0;
    vms::MdbOutput[1] = s.mdbWorkFile ? QStringLiteral("1") : QStringLiteral("0");
    modOptions::SaveToOneFile = s.mdbWorkFile;
    vms::ConnectionTimeout[1] = 20;
    vms::CurrentVeloMiner = 1;
    run::CurrentSchedule = 0;
    frmSmart::instance().DateOrder = QString::number(s.dateOrder);
    sf::ScheduleLetters = series::ScheduleLetters(model);
    sf::Status10Reply = QStringLiteral("1,2,3,4");
    sf::Status14Reply = QStringLiteral("000000,14,\"JOB\",1,2,3,0000");
    sf::ScheduleProgramText = s.channels ? QStringLiteral("<A<1\"T\",\"C\",>>") : QString();
    sf::OutputBaseDir = fuzzsupport::FreshFolder();
    sf::LoggerDir = sf::OutputBaseDir + QStringLiteral("logger/");
    QDir().mkpath(sf::LoggerDir + QStringLiteral("html"));
    sf::DataFilePath[1][0] = sf::LoggerDir + (s.csv ? QStringLiteral("A.csv") : QStringLiteral("A.khp"));
    rx::StartTransfer();
    run::Receiving = true;

    for (const QByteArray& chunk : chunks) {
        rx::SocketRxData = QString::fromLatin1(chunk);
        frmTaskbar::instance().ProcessReceivedData(links::Connection::Ethernet);
        fuzzsupport::Check(rx::Chunk.bytes.isEmpty() && rx::Chunk.held.isEmpty(),
                           "nothing held after a chunk");
        fuzzsupport::Check(rx::RxLine.size() <= (1 << 20) + chunk.size(),
                           "the unfinished line stays bounded");
        fuzzsupport::Check(rx::HeldRecord.size() <= (1 << 20) + chunk.size(),
                           "the record held stays bounded");
    }
    run::Receiving = false;
    // As the transfer does after its wait.
    frmTaskbar::instance().WriteHeldRecord();
    sf::CloseScheduleFiles();

    Outcome o;
    const bool rawStream = s.jobBased && s.csv;
    o.data = Bytes(rawStream ? sf::RawStreamFile() : sf::DataFilePath[1][0]);
    o.html = Bytes(sf::LoggerDir + QStringLiteral("html/htmldataA.txt"));
    o.mdb = Bytes(sf::MdbWorkFile(0));
    o.lines = rx::LinesWritten;
    o.records = rx::RecordsWritten;
    o.latest = rx::LatestRecord;
    o.ended = s.jobBased ? rx::EndOfDataVX4 : rx::EndOfDataVX722;
    o.cut = rx::StreamCut;
    o.failed = rx::WriteFailed;
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzsupport::Initialize(argc, argv, 0.001);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const uint8_t flags = in.ConsumeIntegral<uint8_t>();
    Setup setup;
    setup.jobBased = flags & 1;
    setup.csv = flags & 2;
    setup.html = flags & 4;
    setup.mdbWorkFile = flags & 8;
    setup.dateOrder = (flags & 16) ? 2 : 1;
    setup.channels = flags & 32;
    const Stream stream = MakeStream(setup, in);

    // The chunks and the flipped bytes.
    QByteArray bytes = stream.bytes;
    QList<QByteArray> chunks;
    bool flipped = false;
    qsizetype at = 0;
    while (at < bytes.size() && in.remaining_bytes() > 0) {
        const qsizetype length = std::min<qsizetype>(in.ConsumeIntegralInRange(1, 300), bytes.size() - at);
        const uint8_t flip = in.ConsumeIntegral<uint8_t>();
        if (flip != 0) {
            bytes[at + flip % length] =
                static_cast<char>(bytes[at + flip % length] ^ in.ConsumeIntegral<uint8_t>());
            flipped = true;
        }
        chunks << bytes.mid(at, length);
        at += length;
    }
    if (at < bytes.size()) chunks << bytes.mid(at);

    const Outcome cut = Transfer(setup, chunks);
    const Outcome whole = Transfer(setup, {bytes});
    fuzzsupport::Check(cut == whole, "the files do not depend on how the stream was cut");
    fuzzsupport::Check(!cut.failed, "no write fails");
    fuzzsupport::Check(cut.data.isEmpty() || cut.data.endsWith("\r\n"), "the data file holds whole lines");
    if (flipped) return 0;

    // An untouched stream reaches the files whole, and ends; up to its first record of a
    // wrong length, where it counts as cut, when it has one.
    fuzzsupport::Check(cut.cut == stream.cut, "only a record of a wrong length cuts the stream");
    fuzzsupport::Check(cut.ended == !stream.cut, "the end mark is seen, unless the stream was cut before it");
    fuzzsupport::Check(cut.data.endsWith(stream.written), "every line reaches the data file");
    // An older-series CSV file gets its header when the program names channels, and none
    // otherwise; the database work file, only for such a schedule, gets both.
    const bool olderCsv = setup.csv && !setup.jobBased;
    const QByteArray headed =
        stream.written.isEmpty() || !setup.channels ? stream.written : kHeader + stream.written;
    fuzzsupport::Check(!olderCsv || cut.data == headed, "a CSV file has a header only when it has channels");
    fuzzsupport::Check(cut.records == stream.records, "every record counts");
    if (setup.html) fuzzsupport::Check(cut.html == stream.written, "the HTML data file gets every line");
    const bool workFile = setup.mdbWorkFile && olderCsv && setup.channels;
    fuzzsupport::Check(
        cut.mdb == (workFile ? headed : QByteArray()),
        "the database work file gets every line of a schedule whose rows it can hold, and only those");
    return 0;
}
