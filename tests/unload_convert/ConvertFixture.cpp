/*
 * Sets up the shared fixture for the conversion tests. The constructor clears receive and run
 * state, starts a logger run and turns on the log; the destructor clears that state again so no
 * job or transfer carries into the next test. Logger fills slot 1's settings and the schedule-file
 * globals so each schedule letter of the model writes CSV and HTML under out/Site/. write and
 * append go through the program's own append path, and JobRecord builds records whose length field
 * passes the program's check.
 */
#include "tests/unload_convert/ConvertFixture.h"

#include <QDir>
#include <QFile>
#include <memory>

#include "library/Series.h"
#include "unload/engine/frmSmart.h"
#include "unload/engine/modReceive.h"
#include "unload/support/modOptions.h"
#include "unload/support/modRunState.h"
#include "unload/support/modScheduleFiles.h"
#include "unload/support/modVeloMinerSettings.h"

namespace converttest {

namespace vms = modVeloMinerSettings;
namespace sf = modScheduleFiles;

// Schedule A has channels 1 and 2, B has one channel, and C has an empty body, so its CSV file
// gets no header.
const QString kProgramText =
    QStringLiteral("<A<1\"Temp\",\"degC\",<2\"Flow\",\"l/s\",>><B<1\"Level\",\"m\",>><C>");

namespace {

void ResetTransferState() {
    modReceive::Reset();
    modRunState::Reset();
    // No job of one test is running in the next.
    if (frmSmart::isLoaded()) frmSmart::instance().JobName.clear();
}

}  // namespace

ConvertTest::ConvertTest() {
    ResetTransferState();
    // The conversions run within a logger's unload.
    modRunState::StartLogger();
    // Messages go to the log, where the tests read them.
    modOptions::SaveLogFile = true;
    modOptions::LogFileSize = 1000;
}

ConvertTest::~ConvertTest() {
    ResetTransferState();
}

void ConvertTest::Logger(const QString& model, int htmlRows) {
    vms::CurrentVeloMiner = 1;
    vms::Model[1] = model;
    vms::Description[1] = QStringLiteral("Site");
    vms::MdbOutput[1] = QStringLiteral("0");
    // Set before the loop below, which uses its length to fill one slot per schedule.
    sf::ScheduleLetters = series::ScheduleLetters(model);
    sf::OutputBaseDir = baseDir();
    sf::LoggerDir = loggerDir();
    // A logger's unload knows only what it wrote itself.
    sf::ForgetWrittenFiles();
    sf::ScheduleProgramText = kProgramText;
    QDir().mkpath(loggerDir() + QStringLiteral("html"));
    for (int k = 0; k < sf::ScheduleLetters.size(); ++k) {
        vms::ScheduleSelected[1][k] = 1;
        vms::CsvOutput[1][k] = 1;
        vms::HtmlOutput[1][k] = 1;
        vms::HtmlRows[1][k] = htmlRows;
        // Index k takes the k-th letter; for example, letter A at index 0 gives out/Site/A.csv and
        // out/Site/html/A.htm.
        sf::DataFilePath[1][k] = loggerDir() + sf::ScheduleLetters.mid(k, 1) + QStringLiteral(".csv");
        sf::HtmlFilePath[1][k] =
            loggerDir() + QStringLiteral("html/") + sf::ScheduleLetters.mid(k, 1) + QStringLiteral(".htm");
    }
    frmSmart::instance().DateOrder = QStringLiteral("1");
}

QString ConvertTest::loggerDir() const {
    return home.file(QStringLiteral("out/Site/"));
}

QString ConvertTest::baseDir() const {
    return home.file(QStringLiteral("out/"));
}

QByteArray ConvertTest::read(const QString& fullPath) const {
    QFile f(fullPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool ConvertTest::exists(const QString& fullPath) const {
    return QFile::exists(fullPath);
}

void ConvertTest::write(const QString& fullPath, const QStringList& lines) const {
    // Removing the file first makes the append start a new file instead of extending an old one.
    QFile::remove(fullPath);
    append(fullPath, CrLf(lines));
}

void ConvertTest::append(const QString& fullPath, const QByteArray& bytes) const {
    std::unique_ptr<QFile> file;
    // Bytes are written only when the open returns an empty string; a failed open writes nothing
    // and reports nothing.
    if (sf::OpenLoggerFileForAppending(file, fullPath).isEmpty()) sf::AppendBytes(file.get(), bytes);
}

QByteArray CrLf(const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toLatin1() + "\r\n";
    return bytes;
}

QString JobRecord(const QString& time, QChar letter, const QStringList& values, bool badLength) {
    QString head = QStringLiteral("D,1,7,") + time + QStringLiteral(",1;") + letter + QLatin1Char(',') +
                   QString::number(values.size());
    for (const QString& value : values)
        head += QLatin1Char(',') + value;
    head += QLatin1Char(';');
    // The length is the count of characters before the field; for example, time "t" and values
    // {"5"} give head "D,1,7,t,1;A,1,5;", which is 16 characters, so the field is "0016", or
    // "0017" with badLength.
    const qsizetype length = head.size() + (badLength ? 1 : 0);
    return head + QStringLiteral("%1").arg(length, 4, 10, QLatin1Char('0')) + QStringLiteral(";ABCD");
}

QString JobEndRecord(const QString& time, QChar letter) {
    // The size is unchanged by the replacement, so the length field built for ",1;" still matches
    // after it becomes ",9;".
    return JobRecord(time, letter, {QStringLiteral("ABCDEF01")})
        .replace(QStringLiteral(",1;"), QStringLiteral(",9;"));
}

}  // namespace converttest
