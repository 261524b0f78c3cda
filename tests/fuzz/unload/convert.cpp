// The conversions that finish a schedule: a job-based raw stream into CSV lines (records
// of a wrong length or an unreadable time into the lost-record report), and the HTML page
// of the last rows of either series, from the bytes the input gives as the received data.
// Every received record ends up converted, reported lost or passed over as no record,
// never twice; the page holds no markup of the logger's and no more rows than asked.

#include <fuzzer/FuzzedDataProvider.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <memory>

#include "library/Series.h"
#include "tests/fuzz/unload/FuzzSupport.h"
#include "unload/engine/frmSmart.h"
#include "unload/support/modOptions.h"
#include "unload/support/modScheduleFiles.h"
#include "unload/support/modVeloMinerSettings.h"

namespace {

using fuzzsupport::ReadBytes;
using fuzzsupport::WriteBytes;
namespace vms = modVeloMinerSettings;
namespace sf = modScheduleFiles;

// The file's lines, each with its CR LF; a last piece without one is a line too.
QList<QByteArray> Lines(const QByteArray& bytes) {
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.constLast().isEmpty()) lines.removeLast();
    return lines;
}

void CheckPage(const QByteArray& page, int rows) {
    const QList<QByteArray> lines = Lines(page);
    fuzzsupport::Check(lines.size() >= 2, "the page has its head and end");
    fuzzsupport::Check(lines.constLast() == "</table></html>\r", "the page ends its table");
    // The header row and the data rows: cells of escaped text only.
    qsizetype dataRows = 0;
    for (qsizetype n = 1; n + 1 < lines.size(); ++n) {
        QByteArray row = lines[n];
        fuzzsupport::Check(row.startsWith("<tr><td>") && row.endsWith("</td></tr>\r"), "a row of the table");
        row = row.mid(8, row.size() - 8 - 11);
        row.replace("</td><td>", ",");
        fuzzsupport::Check(!row.contains('<') && !row.contains('>') && !row.contains('"'),
                           "the logger's text in the page is escaped");
        if (n > 1 || !row.startsWith("Date,Time,")) ++dataRows;
    }
    fuzzsupport::Check(dataRows <= rows, "no more rows than the page is to show");
}

// The file made new and written as the run writes its own (appended to in the logger's
// folder): what reads it back finds the file written, as long as written.
bool WrittenByTheRun(const QString& path, const QByteArray& bytes) {
    std::unique_ptr<QFile> file;
    return !QFile::exists(path) && sf::OpenLoggerFileForAppending(file, path).isEmpty() &&
           sf::AppendBytes(file.get(), bytes);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzsupport::Initialize(argc, argv, 0.0001);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::ResetState();
    FuzzedDataProvider in(data, size);
    const uint8_t flags = in.ConsumeIntegral<uint8_t>();
    const bool jobBased = flags & 1;
    const bool csv = flags & 2;
    const bool mdbWorkFile = flags & 4;
    const bool earlierWindow = flags & 8;
    const int rows = in.ConsumeIntegralInRange(0, 12);
    const std::string window = earlierWindow ? in.ConsumeRandomLengthString(512) : std::string();
    const std::string received = in.ConsumeRemainingBytesAsString();
    const QByteArray bytes(received.data(), static_cast<qsizetype>(received.size()));

    const QString model = jobBased ? QStringLiteral("VX422") : QStringLiteral("VX722");
    vms::Model[1] = model;
    vms::Description[1] = QStringLiteral("Hill");
    vms::ScheduleSelected[1][0] = 1;
    vms::CsvOutput[1][0] = csv ? 1 : 0;
    vms::HtmlOutput[1][0] = 1;
    vms::HtmlRows[1][0] = rows;
    vms::MdbOutput[1] = mdbWorkFile ? QStringLiteral("1") : QStringLiteral("0");
    modOptions::SaveToOneFile = mdbWorkFile;
    vms::CurrentVeloMiner = 1;
    sf::ScheduleLetters = series::ScheduleLetters(model);
    sf::ScheduleProgramText = QStringLiteral("<A<1\"Temp\",\"C\",<2\"Flow\",\"l/s\",>>");
    sf::OutputBaseDir = fuzzsupport::FreshFolder();
    sf::LoggerDir = sf::OutputBaseDir + QStringLiteral("logger/");
    const QString html = sf::LoggerDir + QStringLiteral("html/");
    QDir().mkpath(html);
    sf::DataFilePath[1][0] = sf::LoggerDir + QStringLiteral("A.csv");
    frmSmart& window_ = frmSmart::instance();
    window_.DateOrder = QStringLiteral("1");

    fuzzsupport::Check(WrittenByTheRun(html + QStringLiteral("htmldataA.txt"), bytes), "the HTML data file");
    if (earlierWindow)
        fuzzsupport::Check(
            WriteBytes(html + QStringLiteral("htmlwindowA.txt"), QByteArray::fromStdString(window)),
            "the window file");

    if (jobBased && csv) {
        const QString raw = sf::RawStreamFile();
        fuzzsupport::Check(WrittenByTheRun(raw, bytes), "the raw stream file");
        window_.ConvertToCsv(1, 0);
        fuzzsupport::Check(!QFile::exists(raw), "the raw stream file goes once converted");
        // Each record line is converted once, or lost once; the rest is no record.
        const QList<QByteArray> dataLines = Lines(ReadBytes(sf::DataFilePath[1][0]));
        qsizetype converted = 0;
        for (const QByteArray& line : dataLines) {
            fuzzsupport::Check(line.endsWith('\r'), "a CSV line ends in CR LF");
            if (!line.startsWith("Date,Time,uSec,")) ++converted;
        }
        qsizetype candidates = 0;
        for (const QByteArray& line : Lines(bytes))
            if (line.startsWith("D,")) ++candidates;
        const auto lost = static_cast<qsizetype>(window_.LostRecords);
        fuzzsupport::Check(converted + lost <= candidates, "no record converted or lost twice");
        if (mdbWorkFile)
            fuzzsupport::Check(ReadBytes(sf::MdbWorkFile(0)) == ReadBytes(sf::DataFilePath[1][0]),
                               "the database work file gets what the data file gets");
        if (lost > 0) {
            const QList<QByteArray> report =
                Lines(ReadBytes(sf::LoggerDir + QStringLiteral("LostVX422CSV.txt")));
            const qsizetype title = report.indexOf(
                "The records with an incorrect length or a time that cannot be read, as they were "
                "received:\r");
            fuzzsupport::Check(title >= 0, "the lost-record report lists the records");
            fuzzsupport::Check(report.size() - title - 1 == lost, "every lost record is listed");
        }
    }
    window_.ConvertToHtml(1, 0);
    CheckPage(ReadBytes(html + QStringLiteral("A.htm")), rows);
    return 0;
}
