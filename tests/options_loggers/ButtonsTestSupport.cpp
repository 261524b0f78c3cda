/*
 * Gives the logger-window tests a temporary install folder and home, and drives the program the
 * way start-up and the user would. store writes options.ini and found.ini and then reads them back
 * with the program's own readers. open shows a slot's settings window, and foundField reads a
 * field of found.ini back off disk. onModal and whileModal reach the modal dialogues that a click
 * opens. SetUp and TearDown reset program state around each test, and the tests call store before
 * open.
 */
#include "tests/options_loggers/ButtonsTestSupport.h"

#include <QApplication>
#include <QTimer>

#include "library/modAppPath.h"
#include "library/modFoundIni.h"
#include "library/modOptions.h"
#include "options/panel/frmOptions.h"
#include "tests/library/LinkTestSupport.h"
#include "tests/library/SettingsTestSupport.h"

namespace buttonstest {

void LoggerButtonsTest::SetUp() {
    linktest::ResetProgram();
    // Points the program at the temporary install folder, so the ini files that store writes are
    // the ones the program reads.
    modAppPath::SetAppPath(home.appPath());
}

void LoggerButtonsTest::TearDown() {
    linktest::ResetProgram();
}

void LoggerButtonsTest::store(const std::vector<Fields>& loggers) {
    const std::pair<const char*, const char*> options[] = {
        {"UseLangFile", "0"}, {"FindPorts", "0"}, {"AvailablePorts", "0"}, {"Icons", "9"}};
    QByteArray text;
    for (const auto& [key, value] : options)
        text += QByteArray(key) + '=' + value + "\r\n";
    home.writeFile(QStringLiteral("options.ini"), text);
    QByteArray found;
    int line = 0;
    // Each logger starts from the job-based test logger's fields, with only the given field
    // numbers replaced. Lines are numbered from 1, so the first record reads "1veloMinerSettings="
    // followed by the joined fields.
    for (const Fields& logger : loggers) {
        QStringList fields = settingstest::JobLoggerFields(QString());
        for (const auto& [k, v] : logger)
            fields[k] = v;
        found += QByteArray::number(++line) + "veloMinerSettings=" + settingstest::Record(fields).toUtf8() +
                 "\r\n";
    }
    home.writeFile(QStringLiteral("found.ini"), found);
    for (const auto& [key, value] : options)
        modOptions::ReadOption(QStringLiteral("Options"), QLatin1String(key));
    // found.ini is read after the options it depends on, and the options window is loaded last.
    modFoundIni::ReadFoundIni();
    frmOptions::Load();
}

QPointer<frmVeloMiners> LoggerButtonsTest::open(int slot) {
    QPointer<frmVeloMiners> window = ShowVeloMinerForm(slot);
    EXPECT_TRUE(window);
    return window;
}

// Lines count from 1. For a line "1veloMinerSettings=a,b,c", field 1 gives "b". A field past the
// end gives an empty string, and a line past the file's end gives "<no line>".
QString LoggerButtonsTest::foundField(int line, int field) const {
    const QStringList lines = QString::fromUtf8(home.readFile(QStringLiteral("found.ini"))).split("\r\n");
    if (line > lines.size()) return QStringLiteral("<no line>");
    const QString& text = lines[line - 1];
    return text.mid(text.indexOf(QLatin1Char('=')) + 1).split(QLatin1Char(',')).value(field);
}

void LoggerButtonsTest::whileModal(const std::function<void(QWidget*)>& act,
                                   const std::function<void()>& show) {
    // The timer goes with this call: nothing of it runs once the test has gone on.
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&act] {
        QWidget* modal = nullptr;
        // The timer fires inside show's modal loop, and this call pumps events until the dialogue
        // is actually modal. If none appears, act never runs, so onModal's `seen` stays false.
        testenv::PumpUntil([&] { return (modal = QApplication::activeModalWidget()) != nullptr; });
        if (!modal) return;
        act(modal);
        // Closing a dialogue that act left open acts like the close box, which the "closed" cases
        // rely on.
        if (QApplication::activeModalWidget() == modal) modal->close();
    });
    // The timer is armed before show, because show blocks until the dialogue closes.
    timer.start(0);
    show();
}

}  // namespace buttonstest
