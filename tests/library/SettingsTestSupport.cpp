/*
 * Implements the shared fixture and record builders of the settings tests. SetUp installs the fake
 * serial hub, resets the program and points AppPath at the temporary home; TearDown resets the
 * program and uninstalls the hub. fileLines and blockPasswordKey act on that home, while Record
 * and JobLoggerFields build the comma-terminated record of one job-based logger.
 */
#include "tests/library/SettingsTestSupport.h"

#include <QDir>
#include <QFile>

#include "library/modAppPath.h"
#include "platform/FakeSerial.h"
#include "tests/library/LinkTestSupport.h"

namespace settingstest {

void SettingsTest::SetUp() {
    // A missing options.ini makes the port scan run: it must meet no real serial device.
    platform::FakeSerialHub::instance().install();
    linktest::ResetProgram();
    modAppPath::SetAppPath(home.appPath());
}

void SettingsTest::TearDown() {
    linktest::ResetProgram();
    platform::FakeSerialHub::instance().uninstall();
}

QString SettingsTest::fileLines(const QString& name) const {
    QString text = QString::fromUtf8(home.readFile(name));
    // Only CR LF pairs become "|"; a lone LF stays as it is.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("|"));
    return text;
}

void SettingsTest::blockPasswordKey() const {
    const QString folder = home.config() + QStringLiteral("/KoHaul");
    // Removes any key folder that was already made; the empty file written in its place blocks it
    // from being made again.
    QDir(folder).removeRecursively();
    QFile blocker(folder);
    // Ends the test at once if the blocking file cannot be created.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
}

// Every field, the last one too, is followed by ","; for example, {"a","b"} gives "a,b,", and an
// empty list gives an empty string.
QString Record(const QStringList& fields) {
    QString record;
    for (const QString& field : fields)
        record += field + QLatin1Char(',');
    return record;
}

QStringList JobLoggerFields(const QString& passwordField) {
    // Fields 0 to 7: port, model, serial number, baud or phone, parity, data bits, stop bits and
    // flow word.
    QStringList f{QStringLiteral("3"),    QStringLiteral("VX422"), QStringLiteral("004711"),
                  QStringLiteral("9600"), QStringLiteral("None"),  QStringLiteral("8"),
                  QStringLiteral("1"),    QStringLiteral("SWFC")};
    // Five rows of 12 elements each fill fields 8 to 67: 8 + 5 × 12 = 68 fields so far.
    const QStringList selected{"1", "0", "1", "2", "0", "0", "0", "0", "0", "1", "0", "1"};
    const QStringList ulast{"1", "1", "0", "0", "0", "0", "0", "0", "0", "0", "0", "1"};
    const QStringList csv{"1", "0", "1", "0", "0", "0", "0", "0", "0", "0", "1", "0"};
    const QStringList html{"0", "0", "1", "0", "0", "0", "0", "0", "0", "0", "0", "1"};
    const QStringList rows{"0", "0", "250", "0", "0", "0", "0", "0", "0", "0", "0", "75"};
    f << selected << ulast << csv << html << rows;
    f << QStringLiteral("1") << QStringLiteral("2") << QStringLiteral("0")  // 68-70
      << QStringLiteral("/data/veloMiner/")                                 // 71
      << QStringLiteral("1")                                                // 72
      << passwordField                                                      // 73
      << QStringLiteral("North_Weir") << QStringLiteral("V1.07.3aX")        // 74, 75
      << QStringLiteral("::7") << QStringLiteral("/usr/local/bin/after-unload") << QStringLiteral("STATUS")
      << QStringLiteral("1");  // 76-79
    // Twelve database table names, fields 80 to 91.
    f << QStringList{"Flow", "", "Level", "", "", "", "", "", "", "", "", "Summary"};
    // Field 92, the connection timeout, which brings the count to 93.
    f << QStringLiteral("15");
    return f;
}

}  // namespace settingstest
