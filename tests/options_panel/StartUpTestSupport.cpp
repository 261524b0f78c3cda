/*
 * Helpers for start-up tests: they store which install folder a start folder uses and mark that
 * folder as installed. They also build found.ini and options.ini text and write files. Logger runs
 * a simulated logger reachable over TCP or a pseudo-terminal, and owns both the simulated logger
 * and the transport that serves it.
 */
#include "tests/options_panel/StartUpTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "platform/UserSetting.h"
#include "tests/sim/PtyTransport.h"
#include "tests/sim/TcpTransport.h"

namespace startuptest {

// The setting is keyed by the start folder's canonical path and holds the install folder minus one
// trailing slash. For example, "/tmp/x/app/" is stored as "/tmp/x/app".
void RegisterInstall(const QString& folder, const QString& installFolder) {
    QString install = installFolder;
    if (install.endsWith(QLatin1Char('/'))) install.chop(1);
    EXPECT_TRUE(platform::SaveSetting(platform::SettingKeyForFolder(QDir(folder).canonicalPath()), install));
}

// install.ini in the folder marks it as already installed, so start-up does not treat it as a
// first run.
void StampInstall(const QString& installFolder) {
    WriteFile(installFolder, QStringLiteral("install.ini"),
              "KoHaul was installed on 01/02/2025 at 10:00:00.\r\n");
}

QString InstalledStartFolder(const testenv::TempHome& home) {
    const QString start = home.root() + QStringLiteral("/start");
    QDir().mkpath(start);
    RegisterInstall(start, home.appPath());
    StampInstall(home.appPath());
    return start;
}

Logger::Logger(Via via, const QString& installFolder, int comPort, const sim::Scenario& scenario)
    : via_(via), logger_(scenario) {
    if (via == Via::Tcp) {
        auto tcp = std::make_unique<sim::TcpTransport>(&logger_);
        if (!tcp->listen()) {
            ADD_FAILURE() << tcp->errorString().toStdString();
            return;
        }
        portField_ = QStringLiteral("127.0.0.1:") + QString::number(tcp->port());
        transport_ = std::move(tcp);
        return;
    }
    auto pty = std::make_unique<sim::PtyTransport>(&logger_);
    if (!pty->open()) {
        ADD_FAILURE() << pty->errorString().toStdString();
        return;
    }
    WriteFile(installFolder, QStringLiteral("comports.ini"),
              QStringLiteral("COM%1=%2\r\n").arg(comPort).arg(pty->slavePath()).toLatin1());
    portField_ = QString::number(comPort);
    transport_ = std::move(pty);
}

Logger::~Logger() = default;

// Pumps events until the simulated logger has received exactly this command line, or until ms runs
// out.
bool Logger::waitForLine(const QByteArray& line, double ms) {
    return PumpUntil([&] { return logger_.commandsReceived().contains(line); }, ms);
}

// Builds one found.ini record of 93 comma-separated fields, each "0" by default, ending in a
// trailing comma. A port field holding ':' is read as a TCP address and leaves serial fields 3 to
// 6 empty. The key goes in field 76 and the description in field 74.
QString LoggerRecord(const QString& portField, const QString& key, const QString& description) {
    const bool tcp = portField.contains(QLatin1Char(':'));
    QStringList fields(93, QStringLiteral("0"));
    fields[0] = portField;
    fields[1] = QStringLiteral("VX422");
    fields[2] = QStringLiteral("004711");
    fields[3] = tcp ? QString() : QStringLiteral("9600");
    fields[4] = tcp ? QString() : QStringLiteral("None");
    fields[5] = tcp ? QString() : QStringLiteral("8");
    fields[6] = tcp ? QString() : QStringLiteral("1");
    fields[7] = QStringLiteral("NOFC");
    for (int k : {71, 73, 75, 77, 78})
        fields[k].clear();
    for (int k = 80; k <= 91; ++k)
        fields[k].clear();
    fields[74] = description;
    fields[76] = key;
    fields[92] = QStringLiteral("10");
    return fields.join(QLatin1Char(',')) + QLatin1Char(',');
}

// Records are numbered from 1 in order, one line each ending in CRLF.
QByteArray FoundIni(const QStringList& records) {
    QByteArray text;
    for (qsizetype i = 0; i < records.size(); ++i)
        text += QByteArray::number(i + 1) + "veloMinerSettings=" + records[i].toUtf8() + "\r\n";
    return text;
}

// Extra lines come before the defaults, so every default is still written even when an extra line
// sets the same key.
QByteArray OptionsIni(const QStringList& extra) {
    const QStringList lines =
        extra + QStringList{QStringLiteral("UseLangFile=False"), QStringLiteral("ShowMessages=True"),
                            QStringLiteral("FindPorts=False"), QStringLiteral("AvailablePorts=0")};
    return lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
}

// WriteOnly empties an existing file. A failed open or a short write fails the test and returns
// from this helper only.
void WriteFile(const QString& folder, const QString& name, const QByteArray& bytes) {
    QFile file(QDir(folder).filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << file.fileName().toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

}  // namespace startuptest
