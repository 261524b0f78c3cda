// The last-unload files the unload utility reads back before an unload command, which
// carries the time read into the logger's command line. The first bytes choose the series,
// the schedule's output and the logger's date order. Either the file holds any bytes: the
// time read is empty or a time of the schedule's own form, the file's first line (or its
// first 28 characters for the job-based series), so the command stays one line. Or the
// file is written after a transfer from the latest record the input gives: then the time
// written is read back as it stands, and a job-based one is after the record's.

#include <fuzzer/FuzzedDataProvider.h>

#include <QFile>

#include "platform/TextFile.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/unload/FuzzSupport.h"
#include "unload/engine/frmSmart.h"
#include "unload/engine/modReceive.h"
#include "unload/support/modScheduleFiles.h"
#include "unload/support/modVeloMinerSettings.h"

namespace {

using fuzzsupport::Check;
namespace vms = modVeloMinerSettings;

// Digits from the input in the places of the 9s of the pattern, everything else as it is.
QString Shaped(FuzzedDataProvider& in, const char* pattern) {
    QString text;
    for (const char* p = pattern; *p; ++p) {
        // A digit out of place now and then, so that the checks see it too.
        const int digit = in.ConsumeIntegralInRange(0, 10);
        text += *p == '9' ? (digit == 10 ? QLatin1Char('x') : QLatin1Char(static_cast<char>('0' + digit)))
                          : QLatin1Char(*p);
    }
    return text;
}

bool IsDigits(const QString& text) {
    if (text.isEmpty()) return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzsupport::Initialize(argc, argv, 0.0001);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::ResetState();
    FuzzedDataProvider in(data, size);
    const bool jobBased = in.ConsumeBool();
    const bool replay = !jobBased && in.ConsumeBool();
    frmSmart& smart = frmSmart::instance();
    smart.DateOrder = in.ConsumeBool() ? QStringLiteral("2") : QStringLiteral("1");
    const int l = 1;
    const int i = in.ConsumeIntegralInRange(0, jobBased ? 11 : 4);
    vms::Model[l] = jobBased ? QStringLiteral("VX422") : QStringLiteral("VX722");
    // A job-based schedule writes its file at once when it keeps no raw stream for a CSV.
    vms::CsvOutput[l][i] = jobBased || replay ? 0 : 1;
    modScheduleFiles::LoggerDir = fuzzsupport::FreshFolder();
    const QString letter = frmSmart::ScheduleLetter(l, i);
    const QString path = modScheduleFiles::LoggerDir + vms::Model[l] + letter +
                         (replay ? QStringLiteral("f.ini") : QStringLiteral(".ini"));
    const auto read = [&] {
        return (jobBased ? smart.ReadUlastTime(l, i) : smart.ReadUlastTimeVX722(l, i)).time;
    };

    if (in.ConsumeBool()) {
        Check(fuzzsupport::WriteBytes(path, fuzzinput::Bytes(in.ConsumeRemainingBytesAsString())),
              "the file is written");
        const QString time = read();
        if (time.isEmpty()) return 0;
        const QString first = platform::ReadFirstLine(path);
        if (jobBased) {
            Check(time.size() == 28 && first.startsWith(time) && frmSmart::IsValidTime28(time),
                  "a job-based time is the first 28 characters, of its form");
        } else if (replay) {
            const qsizetype comma = time.indexOf(QLatin1Char(','));
            Check(time == first && IsDigits(time.left(comma)) && IsDigits(time.mid(comma + 1)),
                  "a replay time is the first line, a day and seconds");
        } else {
            Check(time == first && time.size() == 19, "an older-series time is the first line, of its form");
        }
        return 0;
    }

    // The latest record of a transfer, its time in the places its series keeps it.
    QString stamp;
    if (jobBased) {
        stamp = Shaped(in, "9999/99/99,99:99:99,0.999999");
        modReceive::LatestRecord = QStringLiteral("D,A,1,") + stamp + QStringLiteral(",3.5,4");
        modReceive::RecordsWritten = 1;
        smart.SaveUlastTime(l, i);
    } else {
        modReceive::LatestRecord =
            replay ? QStringLiteral("R,A,") + Shaped(in, "999999999") + QStringLiteral(",7")
                   : Shaped(in, "99/99/9999,99:99:99") + QStringLiteral(",12.5,4");
        smart.SaveUlastTimeVX722(l, i);
    }
    if (!QFile::exists(path)) return 0;
    const QString stored = platform::ReadFirstLine(path);
    Check(read() == stored, "the time written is read back as it stands");
    if (jobBased) Check(stored > stamp, "the time written is after the record's");
    return 0;
}
