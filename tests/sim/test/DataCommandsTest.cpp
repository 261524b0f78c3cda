/*
 * Tests the simulated logger's data side. They cover the record and time helpers on their own,
 * then scenario text for a job-based and an older-series logger, read into DataScenario or refused
 * with a named reason. After that a LoggerSim is driven through a DirectLink with the commands the
 * program sends: status and program text, job directory, unloads and unloads from a time. Each
 * test builds a fresh logger from the fixture, because completed unloads grow the generated
 * schedules and would shift later counts.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "tests/sim/LoggerSim.h"
#include "tests/sim/RecordFormat.h"
#include "tests/sim/ScheduleStore.h"
#include "tests/sim/test/SimTestSupport.h"
#include "tests/sim/test/UnloadReader.h"

namespace {

using simtest::Ask;
using simtest::Collect;
using simtest::DirectLink;
using simtest::UnloadReader;

const char kJobFixture[] =
    "# A job-based logger with two jobs\n"
    "model = VX422\n"
    "jobs = RIVER\n"
    "current_job = RIVER\n"
    "reply_delay_ms = 0\n"
    "channels.A = Temp:degC, Flow:l/s\n"
    "channels.B = Level:m\n"
    "record.RIVER.A = 2008-05-05 12:00:00.000100; 1.5, 2.5\n"
    "record.RIVER.A = 2008-05-05 12:00:01.000100; 1.6, 2.4\n"
    "record.RIVER.A = 2008/05/05,12:00:02,0.000100; 1.7, 2.3\n"
    "data.RIVER.B = 10 from 2008-05-05 12:00:00 every 0.5 grow 3\n"
    "data.Lake.X = 20 from 2009-01-01 00:00:00 every 60\n";

// A holds 6 generated records 30 seconds apart from 23:58:00, so they cross midnight and end at
// 00:00:30 on the 14th, and they gain 2 per completed unload; the lower-case letter b still lands
// on schedule B.
const char kOlderFixture[] =
    "# An older-series logger that writes the month first\n"
    "model = VX722\n"
    "reply_delay_ms = 0\n"
    "date_order = 2\n"
    "channels.A = Temp:degC, Rain:mm\n"
    "channels.B = Level:m\n"
    "data.A = 6 from 2008-05-13 23:58:00 every 30 grow 2\n"
    "record.b = 2008-05-13 10:00:00; 3.25\n";

// A parse failure fails the test but hands back an empty Scenario, so the test runs on and reports
// everything that follows.
sim::Scenario Load(const char* text) {
    QString error;
    auto s = sim::Scenario::parse(QLatin1String(text), &error);
    EXPECT_TRUE(s) << error.toStdString();
    return s.value_or(sim::Scenario());
}

TEST(RecordFormat, TimesChecksumsAndLengthFields) {
    // Time zero is the start of 2000, the epoch the replay times below count from.
    EXPECT_EQ(sim::ToCivil(0).year, 2000);
    const auto t = sim::ParseJobTime("2008/05/05,12:00:00,0.123456");
    ASSERT_TRUE(t);
    QByteArray text;
    // One unit of the job time is a microsecond: 0.123456 plus 1 prints as 0.123457.
    sim::AppendJobTime(text, *t + 1);
    EXPECT_EQ(text, "2008/05/05,12:00:00,0.123457");
    text.clear();
    // Date order 2 puts the month before the day.
    sim::AppendOlderDateTime(text, *t, 2);
    EXPECT_EQ(text, "05/05/2008,12:00:00");
    // Older times come as time, then date; both orders must land on the same leap day.
    EXPECT_EQ(sim::ParseOlderTime("00:00:00,29/02/2008", 1), sim::ParseFixtureTime("2008-02-29 00:00:00"));
    EXPECT_EQ(sim::ParseOlderTime("00:00:00,02/29/2008", 2), sim::ParseFixtureTime("2008-02-29 00:00:00"));
    // 100000000 seconds after the start of 2000 are day 1157, second 35200.
    EXPECT_EQ(sim::ParseReplayTime("1157,35200"), 100000000LL * sim::kMicrosPerSecond);
    // A time the logger refuses: a day that does not exist, a second not carried.
    EXPECT_FALSE(sim::ParseReplayTime("1157,86400"));
    // 2009 has no 29 February and April has no 31st, so both are refused.
    EXPECT_FALSE(sim::ParseOlderTime("00:00:00,29/02/2009", 1));
    EXPECT_FALSE(sim::ParseOlderTime("00:00:00,31/04/2009", 1));
    // Hour 24 is refused rather than rolled into the next day.
    EXPECT_FALSE(sim::ParseJobTime("2008/05/05,24:00:00,0.000000"));
    // In turn: month 13, a comma in place of the decimal point in the fraction, and a time with no
    // date.
    for (const char* bad : {"2008/13/05,12:00:00,0.123456", "2008/05/05,12:00:00,0,123456", "12:00:00"})
        EXPECT_FALSE(sim::ParseJobTime(bad)) << bad;
    // A 13 in both positions cannot be a month under either order.
    EXPECT_FALSE(sim::ParseOlderTime("00:00:00,13/13/2008", 2));
    // The nine-digit string is the usual CRC check input, so this value pins the CRC-16 variant
    // that Crc16 computes.
    EXPECT_EQ(sim::Crc16("123456789"), 0xBB3D);

    // A record built with a bad length field still yields the same CSV, so the fault changes the
    // length field alone.
    for (const bool bad : {false, true}) {
        QByteArray line;
        const qsizetype start = sim::BeginJobRecord(line, 1, 7, *t, 'A', 2);
        line += ",1.5,2.5";
        sim::EndJobRecord(line, start, bad);
        ASSERT_TRUE(line.endsWith("\r\n"));
        line.chop(2);
        EXPECT_EQ(simtest::LengthFieldMatches(line), !bad) << line.toStdString();
        EXPECT_EQ(simtest::JobRecordAsCsv(line), "2008/05/05,12:00:00,0.123456,1.5,2.5");
    }
}

TEST(DataKeys, FixturesOfBothSeriesAreRead) {
    const sim::Scenario job = Load(kJobFixture);
    // The job named only by its data key is appended after the jobs listed.
    EXPECT_EQ(job.jobs, (QStringList{"RIVER", "Lake"})) << "a job named only by its data joins the list";
    const sim::DataScenario& d = job.data;
    EXPECT_EQ(d.channelsOf('A').size(), 2);
    // Schedule X has no channels key, so it gets one default channel (shown as "Ch1 (V)" further
    // down).
    EXPECT_EQ(d.channelsOf('X').size(), 1) << "generated records without channels get one";
    EXPECT_EQ(d.schedules["RIVER"]['A'].listed.size(), 3);
    // Every 0.5 seconds is kept in microseconds: 500000.
    EXPECT_EQ(d.schedules["RIVER"]['B'].intervalUs, 500000);
    EXPECT_EQ(d.schedules["RIVER"]['B'].growBy, 3);
    // 3 listed A records plus 10 generated B records give 13; Lake's records are not counted for
    // RIVER.
    EXPECT_EQ(d.recordsOfJob("RIVER"), 13);

    const sim::Scenario older = Load(kOlderFixture);
    EXPECT_EQ(older.data.dateOrder, 2);
    // The older series has no jobs, so its schedules sit under the empty job name.
    EXPECT_EQ(older.data.schedules[""]['B'].listed.first().values, QList<QByteArray>{"3.25"});

    // The fault keys parse alone, with no model or channels: "once" marks the cut, while the drop
    // has none and stays unset.
    const auto faults = sim::Scenario::parse(QStringLiteral(
        "fault_cut_after = 40 once\nfault_drop_after = 7\nfault_bad_length = 3, 5\nfault_silent_from = U\n"
        "stream_chunk_records = 10\nstream_pause_ms = 5\n"));
    ASSERT_TRUE(faults);
    EXPECT_EQ(faults->data.cutAfter.afterRecords, 40);
    EXPECT_TRUE(faults->data.cutAfter.once);
    EXPECT_FALSE(faults->data.dropAfter.once);
    // The bad-length list is read as a set of record numbers.
    EXPECT_EQ(faults->data.badLength, (QSet<qint64>{3, 5}));
    EXPECT_EQ(faults->data.silentFrom, "U");
    EXPECT_EQ(faults->data.chunkRecords, 10);
}

TEST(DataKeys, BadDataLinesAreRefused) {
    struct Case {
        const char* text;
        const char* why;
    };
    // Each bad text comes with a fragment the error message must contain, so the test checks the
    // stated reason and not merely the refusal.
    const Case cases[] = {
        {"model = VX422\ndata.A = 5 from 2008-05-05 12:00:00 every 1", "per job"},
        {"model = VX722\ndata.J.A = 5 from 2008-05-05 12:00:00 every 1", "no jobs"},
        {"model = VX722\ndata.K = 5 from 2008-05-05 12:00:00 every 1", "no such schedule"},
        {"model = VX722\nchannels.E = T:C", "no such schedule"},
        {"model = VX722\ndata.A = 5 from 2008-05-05 12:00:00 every 0.5", "whole seconds"},
        {"model = VX722\ndata.A = 5 from 2008-05-05 12:00:00 each 1", "every SECONDS"},
        {"model = VX722\nrecord.A = 2008-05-05 12:00:00; 1, 2\nrecord.A = 2008-05-05 11:00:00", "rise"},
        {"model = VX722\nrecord.A = 2008-05-05 12:00:00; 1,,2", "value"},
        {"model = VX722\nrecord.A = 2008-05-05 12:00:00\ndata.A = 1 from 2008-05-05 12:00:00 every 1",
         "listed records"},
        {"model = VX422\nchannels.A = Temp", "name:unit"},
        {"model = VX422\nchannels.A = Te\"mp:C", "name:unit"},
        {"fault_cut_after = soon", "number of records"},
        {"fault_bad_length = 0", "from 1"},
        {"date_order = 3", "month first"},
        {"data. = 3", "schedule letter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QString error;
        EXPECT_FALSE(sim::Scenario::parse(QLatin1String(c.text), &error));
        EXPECT_TRUE(error.contains(QLatin1String(c.why))) << error.toStdString();
    }
}

TEST(JobBasedData, StatusRepliesJobDirectoryAndProgramText) {
    sim::LoggerSim logger(Load(kJobFixture));
    DirectLink link(logger);

    // Each reply as the data details wait for it: marker, then the end.
    const auto program = link.ask("STATUS10", ",", "\r");
    ASSERT_TRUE(program);
    EXPECT_EQ(simtest::ChannelList(*program, 'A'), "Temp (degC),Flow (l/s),");
    EXPECT_EQ(simtest::ChannelList(*program, 'B'), "Level (m),");
    EXPECT_EQ(simtest::ChannelList(*program, 'X'), "Ch1 (V),");
    // Schedule C is outside the program, so its channel list is empty.
    EXPECT_EQ(simtest::ChannelList(*program, 'C'), "");
    EXPECT_TRUE(link.ask("/h/U STATUS1", "iner", "\r\n"));
    // The second STATUS10 must match the first after the switch line in between, as the comment
    // beside it says.
    EXPECT_EQ(link.ask("STATUS10", ",", "\r"), program) << "the text form carries the same program";
    EXPECT_TRUE(link.ask("/H STATUS1", "S,", "\r\n"));

    const auto status14 = link.ask("STATUS14", "S,", "\r\n");
    ASSERT_TRUE(status14);
    EXPECT_TRUE(status14->startsWith("000000,14,\"RIVER\",")) << status14->toStdString();
    // Its last four characters are the CRC of the line before them.
    QByteArray crc;
    // The marker "S," is put back in front before the CRC is taken, since the check covers the
    // whole line ahead of the last four characters.
    sim::AppendHex4(crc, sim::Crc16("S," + status14->chopped(4)));
    EXPECT_EQ(status14->right(4), crc);

    const auto current = link.ask("CURJOB", "", "\r");
    ASSERT_TRUE(current);
    // The job name is the second ';' field, quoted.
    EXPECT_EQ(current->split(';').value(1), "\"RIVER\"");

    link.received.clear();
    link.write("DIRJOB*\r\n");
    // The directory listing ends with "99;;", so the wait covers every job's lines.
    ASSERT_TRUE(link.waitFor("99;;"));
    const QMap<char, QByteArray> river = simtest::JobDirectoryCounts(link.received, "RIVER");
    // A counts its 3 listed records and B its 10 generated ones, since no unload has grown it yet.
    EXPECT_EQ(river.value('A'), "3");
    EXPECT_EQ(river.value('B'), "10");
    // X appears for RIVER with 0 because Lake's data put X into the program.
    EXPECT_EQ(river.value('X'), "0");
    EXPECT_FALSE(river.contains('C')) << "a schedule outside the program is not listed";
    EXPECT_EQ(simtest::JobDirectoryCounts(link.received, "Lake").value('X'), "20");
    // Every command sent above was understood by the logger.
    EXPECT_TRUE(logger.unknownCommands().isEmpty());
}

TEST(JobBasedUnload, RecordsCarryTheirLengthAndEndWithTheEndRecord) {
    sim::LoggerSim logger(Load(kJobFixture));
    DirectLink link(logger);
    EXPECT_TRUE(link.ask("/H/E/u/n/m/r/z STATUS1", "S,", "\r\n"));

    UnloadReader reader(UnloadReader::Series::JobBased);
    // Collect sends the command and feeds the reader until the stream ends.
    ASSERT_TRUE(Collect(link, "U\"RIVER\"A", reader));
    ASSERT_EQ(reader.lines().size(), 3);
    const QByteArray expected[] = {"2008/05/05,12:00:00,0.000100,1.5,2.5",
                                   "2008/05/05,12:00:01,0.000100,1.6,2.4",
                                   "2008/05/05,12:00:02,0.000100,1.7,2.3"};
    // The shape of a data record: D, the record number, date, time and fraction, then the
    // schedule's values, a four-digit field and four hex digits.
    static const QRegularExpression kRecord(
        QStringLiteral(R"(^D,1,\d+,[0-9/]{10},[0-9:]{8},0\.\d{6},1;A,2,[^;]*;\d{4};[0-9A-F]{4}$)"));
    for (int i = 0; i < 3; ++i) {
        const QByteArray& line = reader.lines()[i];
        EXPECT_TRUE(kRecord.match(QString::fromLatin1(line)).hasMatch()) << line.toStdString();
        EXPECT_TRUE(simtest::LengthFieldMatches(line)) << line.toStdString();
        EXPECT_EQ(simtest::JobRecordAsCsv(line), expected[i]);
    }
    // The end record follows the last record and the stream stops there.
    const QByteArray end = link.received.mid(link.received.lastIndexOf("D,"));
    // The end record carries the count of records sent, 3, and the last record's time.
    EXPECT_TRUE(end.startsWith("D,1,3,2008/05/05,12:00:02,0.000100,9;A,ABCDEF01;")) << end.toStdString();
    EXPECT_TRUE(end.endsWith("\r\n"));
    EXPECT_TRUE(simtest::LengthFieldMatches(end.chopped(2)));

    // A schedule without data, and a job that does not exist.
    UnloadReader none(UnloadReader::Series::JobBased);
    ASSERT_TRUE(Collect(link, "U\"RIVER\"C", none));
    // A schedule with no data streams nothing and is not an error.
    EXPECT_EQ(none.lineCount(), 0);
    // An unknown job is answered with a plain text line.
    EXPECT_EQ(Ask(logger, link, "U\"OCEAN\"A"), "Job OCEAN not found\r\n");
}

// The program's bookkeeping: the last record's time plus one microsecond goes into the
// next unload command, which must bring exactly the records logged since.
TEST(JobBasedUnload, UlastTimeBringsOnlyLaterRecords) {
    sim::LoggerSim logger(Load(kJobFixture));
    DirectLink link(logger);
    auto unload = [&](const QByteArray& command) {
        UnloadReader reader(UnloadReader::Series::JobBased);
        EXPECT_TRUE(Collect(link, command, reader)) << command.toStdString();
        return reader.lines();
    };
    // The program's step: the last record's time plus one microsecond.
    auto nextStamp = [](const QByteArray& record) {
        QByteArray stamp;
        sim::AppendJobTime(stamp, *sim::ParseJobTime(simtest::JobRecordTime(record)) + 1);
        return stamp;
    };

    const QList<QByteArray> first = unload("U\"RIVER\"B");
    ASSERT_EQ(first.size(), 10);
    // The second B record comes half a second after the first.
    EXPECT_EQ(simtest::JobRecordTime(first[1]), "2008/05/05,12:00:00,0.500000");
    // The complete unload logged 3 more; a time inside the data selects from there.
    const QList<QByteArray> since = unload("U\"RIVER\"B[" + nextStamp(first.last()) + "]");
    ASSERT_EQ(since.size(), 3);
    // The second complete unload logged 3 more, and they alone come back.
    const QList<QByteArray> again = unload("U\"RIVER\"B[" + nextStamp(since.last()) + "]");
    ASSERT_EQ(again.size(), 3);
    // After three complete unloads B holds 10 + 3 + 3 + 3 = 19 records at 0, 0.5, 1, 1.5, 2
    // seconds and on, so 12:00:02 is the fifth record and 15 come back.
    const QList<QByteArray> middle = unload("U\"RIVER\"B[2008/05/05,12:00:02,0.000000]");
    ASSERT_EQ(middle.size(), 19 - 4) << "records 5 to 19: each of the three complete unloads logged 3";
    EXPECT_EQ(simtest::JobRecordTime(middle.first()), "2008/05/05,12:00:02,0.000000");

    // No record lost, none twice: the record numbers of the three unloads run 1 to 16.
    QList<int> numbers;
    // The record number is the third comma field; 10 + 3 + 3 records must number 1 to 16 in order.
    for (const QByteArray& line : first + since + again)
        numbers << line.split(',').value(2).toInt();
    ASSERT_EQ(numbers.size(), 16);
    for (int i = 0; i < numbers.size(); ++i)
        EXPECT_EQ(numbers[i], i + 1);
    // Listed records do not grow: after the last one nothing is new.
    const QList<QByteArray> listed = unload("U\"RIVER\"A");
    ASSERT_EQ(listed.size(), 3);
    // Listed records never grow, so a time after the last one selects nothing.
    EXPECT_TRUE(unload("U\"RIVER\"A[" + nextStamp(listed.last()) + "]").isEmpty());

    // Month 13 in the selection time gives "Invalid time" instead of a stream.
    EXPECT_EQ(Ask(logger, link, "U\"RIVER\"B[2008/13/05,12:00:02,0.000000]"), "Invalid time\r\n");
}

TEST(OlderSeriesData, DetailsAmountsAndProbes) {
    sim::LoggerSim logger(Load(kOlderFixture));
    DirectLink link(logger);

    // The colon becomes a comma so the date order falls in the fourth field.
    const auto p31 = link.ask("P31", ",", "\r");
    ASSERT_TRUE(p31);
    EXPECT_EQ(QByteArray(*p31).replace(':', ',').split(',').value(3), "2") << p31->toStdString();
    const auto status10 = link.ask("STATUS10", ",", "\r");
    ASSERT_TRUE(status10);
    EXPECT_EQ(simtest::ChannelList(*status10, 'A'), "Temp (degC),Rain (mm),");
    EXPECT_EQ(simtest::ChannelList(*status10, 'B'), "Level (m),");
    // Each value and each time stamp counts as a point: 6 records times (2 values + 1 time) = 18,
    // plus 1 times (1 + 1) = 2, giving 20.
    EXPECT_EQ(link.ask("2SV", ":I,0,", ":\r"), "20") << "6 records of 2 values, 1 of 1, each with its time";
    EXPECT_EQ(link.ask("4SV", ":I,0,", ":\r"), "0");

    // The probes under "/M": one line each, then back to data with "/m".
    EXPECT_TRUE(link.ask("/M/r STATUS1", "S,", "\r\n"));
    // Under "/M" each unload command answers with one line: A holds data, D does not.
    const auto probeA = link.ask("UA", "", "\r");
    const auto probeD = link.ask("UD", "", "\r");
    ASSERT_TRUE(probeA && probeD);
    EXPECT_FALSE(probeA->toLower().contains("no data found")) << probeA->toStdString();
    EXPECT_TRUE(probeD->toLower().contains("no data found")) << probeD->toStdString();
    EXPECT_TRUE(link.ask("/m STATUS1", "S,", "\r\n"));
    UnloadReader reader(UnloadReader::Series::Older);
    // Back under "/m", D streams only its head line and no records.
    ASSERT_TRUE(Collect(link, "UD", reader));
    EXPECT_EQ(reader.lines(), QList<QByteArray>{"No Data Found"});

    // A logger that holds nothing at all says so on every schedule.
    sim::LoggerSim empty(Load("model = VX727\nreply_delay_ms = 0\nchannels.A = T:C\n"));
    DirectLink emptyLink(empty);
    EXPECT_TRUE(emptyLink.ask("/M/r STATUS1", "S,", "\r\n"));
    // A logger with no data at all says "data memory empty" instead of naming a schedule.
    EXPECT_TRUE(emptyLink.ask("UA", "", "\r").value_or("").toLower().contains("data memory empty"));
    EXPECT_EQ(emptyLink.ask("2SV", ":I,0,", ":\r"), "0");
    EXPECT_TRUE(logger.unknownCommands().isEmpty());
}

// CSV lines in the logger's date order; the unload with a time (the last record plus
// one second, in the same order) brings only what was logged since.
TEST(OlderSeriesUnload, CsvLinesFollowTheDateOrderAndTheUlastTime) {
    // Each date order runs on its own logger, because the unload below grows A by 2.
    for (const int order : {1, 2}) {
        SCOPED_TRACE(order);
        sim::Scenario s = Load(kOlderFixture);
        s.data.dateOrder = order;
        sim::LoggerSim logger(s);
        DirectLink link(logger);
        EXPECT_TRUE(link.ask("/h/D/T/e/u/n/m/r/z P39=0 P40=58 P22=44 P25=38 P25", "38", "\r\n"));

        UnloadReader reader(UnloadReader::Series::Older);
        ASSERT_TRUE(Collect(link, "UA", reader));
        // All 6 generated records come back.
        ASSERT_EQ(reader.lines().size(), 6);
        // No end record: the & follows the last record's CR LF.
        EXPECT_TRUE(link.received.endsWith("\r\n&")) << "the & follows the last line directly";
        const QByteArray date = order == 1 ? "13/05/2008" : "05/13/2008";
        EXPECT_TRUE(reader.lines().first().startsWith(date + ",23:58:00,"))
            << reader.lines().first().toStdString();
        // Three commas: date, time and the two values of A.
        EXPECT_EQ(reader.lines().first().count(','), 3);
        const QByteArray lastLine = reader.lines().last();
        // The sixth record is 23:58:00 plus 5 times 30 seconds, which is 00:00:30 on the next day.
        EXPECT_TRUE(
            lastLine.startsWith((order == 1 ? "14/05/2008" : "05/14/2008") + QByteArray(",00:00:30,")));

        // hh:mm:ss,date of the last record, plus one second.
        const QList<QByteArray> fields = lastLine.split(',');
        // The CSV line has date then time, while ParseOlderTime wants time then date, so the
        // fields are swapped.
        const qint64 last = *sim::ParseOlderTime(fields[1] + ',' + fields[0], order);
        QByteArray next;
        sim::AppendOlderDateTime(next, last + sim::kMicrosPerSecond, order);
        const QList<QByteArray> parts = next.split(',');
        UnloadReader since(UnloadReader::Series::Older);
        // The command also takes time, then date, so the parts are swapped back.
        ASSERT_TRUE(Collect(link, "UA(" + parts[1] + ',' + parts[0] + ")", since));
        // The first unload grew A by 2; the first of them comes 30 seconds after 00:00:30, at
        // 00:01:00.
        EXPECT_EQ(since.lines().size(), 2) << "the two records logged after the first unload";
        EXPECT_TRUE(since.lines().first().contains(",00:01:00,"));
        // Hour 25 is refused.
        EXPECT_EQ(Ask(logger, link, "UA(25:00:00,13/05/2008)"), "Invalid time\r\n");
    }
}

TEST(OlderSeriesUnload, ReplayLinesCarrySecondsAndEndWithTheirMarks) {
    sim::LoggerSim logger(Load(kOlderFixture));
    DirectLink link(logger);
    EXPECT_TRUE(link.ask("/H P25=38 P25", "P,", "\r\n"));

    UnloadReader reader(UnloadReader::Series::Older);
    ASSERT_TRUE(Collect(link, "UA", reader));
    ASSERT_EQ(reader.lines().size(), 6);
    // R, schedule, seconds since 2000 (9 digits), the values, a status: 3 commas besides
    // the values, which the program's progress takes off per line.
    const QList<QByteArray> fields = reader.lines().last().split(',');
    // Six fields: R, the schedule, the seconds, the two values and a status.
    ASSERT_EQ(fields.size(), 6);
    EXPECT_EQ(fields[0] + fields[1], "RA");
    // Seconds since 2000 have nine digits in 2008: the last record, 2008-05-14 00:00:30, is
    // 264038430.
    EXPECT_EQ(fields[2].size(), 9);
    // The end line appears before the final &.
    EXPECT_TRUE(link.received.contains(",3::\r\n")) << "the end line";
    EXPECT_TRUE(link.received.endsWith("&"));

    // The program stores day and second + 1 of the last line; the next unload starts there.
    const qint64 seconds = fields[2].toLongLong();
    // Day and second of the day, plus one second: 264038430 is day 3056, second 30, so the stamp
    // is "3056,31".
    const QByteArray stamp =
        QByteArray::number(seconds / 86400) + ',' + QByteArray::number(seconds % 86400 + 1);
    UnloadReader since(UnloadReader::Series::Older);
    ASSERT_TRUE(Collect(link, "UA(" + stamp + ")", since));
    ASSERT_EQ(since.lines().size(), 2);
    // The first record since is the one grown 30 seconds after the last one already unloaded.
    EXPECT_EQ(since.lines().first().split(',').value(2).toLongLong(), seconds + 30);
}

}  // namespace
