#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

#include "platform/Clock.h"
#include "tests/common/TestEnv.h"

namespace {

// In the sanitized build a program a test starts (kohaul, kohaulop, the logger simulator, the
// tools) writes its sanitizer report to a file of this folder instead of a standard error the
// test may never read. After each test any report found is printed under the test's name and
// fails the run, so a finding never vanishes with the child process.
class ChildReports : public ::testing::EmptyTestEventListener {
public:
    explicit ChildReports(QString folder) : folder_(std::move(folder)) {}

    void OnTestEnd(const ::testing::TestInfo& test) override {
        const QDir dir(folder_);
        for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
            QFile file(dir.filePath(name));
            if (!file.open(QIODevice::ReadOnly)) continue;
            std::fprintf(stderr, "\nSanitizer report of a program started by %s.%s (%s):\n%s\n",
                         test.test_suite_name(), test.name(), qPrintable(name), file.readAll().constData());
            file.close();
            file.remove();
            found_ = true;
        }
    }
    bool found() const { return found_; }

private:
    QString folder_;
    bool found_ = false;
};

// Our own runtime reads its options once at start: what is appended here reaches only the
// programs this process starts.
void SendChildReportsTo(const QString& folder) {
    const QByteArray logPath = ":log_path=" + QFile::encodeName(folder) + "/report:log_exe_name=1";
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        qputenv(name, qgetenv(name) + logPath);
}

}  // namespace

int main(int argc, char** argv) {
    // No test may touch the real home folder, even before a test makes its own.
    static QTemporaryDir sandbox;
    qputenv("HOME", sandbox.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (sandbox.path() + QStringLiteral("/.config")).toLocal8Bit());
    // Caches too (fontconfig's, which a test's own font set-up writes anew).
    qputenv("XDG_CACHE_HOME", (sandbox.path() + QStringLiteral("/.cache")).toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("KOHAUL_TIME_SCALE")) platform::SetTimeScale(0.02);
    const QString reports = sandbox.path() + QStringLiteral("/sanitizer-reports");
    QDir().mkpath(reports);
    SendChildReportsTo(reports);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    auto* childReports = new ChildReports(reports);
    ::testing::UnitTest::GetInstance()->listeners().Append(childReports);  // gtest owns it
    const int result = RUN_ALL_TESTS();
    // A port a test left open would keep its lock past this process.
    for (const QString& path : testenv::RemoveSerialLocksOf(QCoreApplication::applicationPid()))
        std::fprintf(stderr, "A test left a serial port open; its lock %s is removed\n", qPrintable(path));
    return childReports->found() ? 1 : result;
}
