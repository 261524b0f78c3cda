// Every record a logger handed out, once in its data files and once in its database,
// however the runs end: a Stop, the end of the session (SIGTERM), a kill (SIGKILL) in a
// transfer or at an exact moment of the database step, a full disk, a last-unload time that
// cannot be stored; a job-based logger whose running job changes gets every job's records
// from that job's own time; and the rows waiting for the database are never written
// through a link planted in the logger's folder. kohaul runs
// as its executable against simulated loggers on loopback and a real SQLite database (the
// Stop, a click on the window, runs the engine in this process).

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>

#include "tests/peers/SqliteTool.h"
#include "tests/sim/ScheduleStore.h"
#include "tests/unload_data/DataTestSupport.h"
#include "tests/unload_delivery/run/RunSeries.h"
#include "tests/unload_engine/EngineTestSupport.h"
#include "unload/engine/frmSmart.h"

namespace {

using namespace enginetest;
using datatest::CsvRows;
using datatest::FilesIn;
using unloadtest::TcpLogger;
using namespace runseries;

const Series kOlder{QStringLiteral("VX722"),
                    QStringLiteral("North Tank"),
                    QStringLiteral("::7"),
                    QString(),
                    QDateTime(QDate(2026, 1, 4), QTime(0, 0)),
                    300};
const Series kJobBased{QStringLiteral("VX422"),
                       QStringLiteral("River Gauge"),
                       QStringLiteral("::8"),
                       QStringLiteral("RIVER"),
                       QDateTime(QDate(2026, 1, 5), QTime(0, 0)),
                       60};
// A second job of the job-based logger, which logged before the first one's records.
const Series kLake{QStringLiteral("VX422"),
                   QStringLiteral("River Gauge"),
                   QStringLiteral("::8"),
                   QStringLiteral("LAKE"),
                   QDateTime(QDate(2026, 1, 3), QTime(6, 4)),
                   120};

// The logger's records; `slow`: its unload streams leave a few records at a time, so a
// transfer lasts long enough to be cut in the middle.
sim::Scenario ScenarioOf(const Series& series, int records, int grow, bool slow = false) {
    QString text = QStringLiteral("model = %1\n").arg(series.model);
    if (series.job.isEmpty()) {
        text += QStringLiteral("ident = :526,5\nchannels.A = Temp:degC, Humidity:%RH\n") +
                DataLine(series, records, grow);
    } else {
        text += QStringLiteral(
                    "serial = 004711\njobs = %1, %2\ncurrent_job = %1\nchannels.A = Temp:degC, Flow:l/s\n")
                    .arg(series.job, kLake.job) +
                DataLine(series, records, grow) + DataLine(kLake, 44, grow);
    }
    return ParseScenario(text, slow);
}

QString At(const TcpLogger& logger) {
    return QStringLiteral("127.0.0.1:") + logger.port();
}

QList<QDateTime> TimesOf(const QStringList& rows) {
    QList<QDateTime> times;
    for (const QString& row : rows)
        if (!row.startsWith(QLatin1String("Date,Time,"))) times << RowTime(row);
    return times;
}

// The two lists hold the same records, each as often: a record missing, or one twice, is
// named.
void ExpectSameRecords(QList<QDateTime> actual, QList<QDateTime> expected, const char* where) {
    std::sort(actual.begin(), actual.end());
    std::sort(expected.begin(), expected.end());
    if (actual == expected) return;
    QString first;
    for (qsizetype k = 0; k < std::max(actual.size(), expected.size()) && first.isEmpty(); ++k)
        if (actual.value(k) != expected.value(k))
            first = QStringLiteral("at %1: %2 where %3 belongs")
                        .arg(k)
                        .arg(actual.value(k).toString(Qt::ISODate), expected.value(k).toString(Qt::ISODate));
    ADD_FAILURE() << where << ": " << actual.size() << " records where " << expected.size() << " belong, "
                  << first.toStdString();
}

class RecordsOnce : public EngineTest {
protected:
    // Each logger with schedule A as CSV, only new data at each unload, and its database.
    Record LoggerRecord(const TcpLogger& logger, const Series& series) const {
        QList<int> a(12, 0);
        a[0] = 1;
        return TcpRecord(At(logger), series.model, series.description)
            .row(20, a)
            .row(32, a)
            .set(76, series.key)
            .set(79, QStringLiteral("1"));
    }
    void Settings(const QList<Record>& records) {
        writeSettings(records,
                      {QStringLiteral("RunKoHaulOnStartup=True"), QStringLiteral("ExitAfterUnload=True")});
    }
    QString folder(const Series& series) const {
        return home.file(QStringLiteral("UnloadAll")) + QLatin1Char('/') + series.description +
               QLatin1Char('/');
    }
    QString database(const Series& series) const {
        return folder(series) + series.description + QStringLiteral(".mdb");
    }
    QList<QDateTime> CsvTimes(const Series& series) const {
        return TimesOf(CsvRows(folder(series), QStringLiteral("*%1.csv").arg(QLatin1Char(series.letter))));
    }
    QList<QDateTime> DatabaseTimes(const Series& series) const {
        if (!QFileInfo::exists(database(series))) return {};
        const QString rows = peers::Sqlite3(
            database(series), QStringLiteral("SELECT \"Date\" || ' ' || \"Time\" FROM \"Schedule %1\"")
                                  .arg(QLatin1Char(series.letter)));
        QList<QDateTime> times;
        for (const QString& row : rows.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            times << QDateTime::fromString(row, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return times;
    }
    // The rows that wait for the database: in the work file, and in a file set aside from it
    // by a store that was cut short.
    QList<QDateTime> WaitingTimes(const Series& series) const {
        const QString work = folder(series) + QStringLiteral("temp") + QString::number(series.letter - 'A');
        QList<QDateTime> times;
        for (const QString& path :
             {work, work + QStringLiteral(".storing"), work + QStringLiteral(".storing2")})
            times += TimesOf(datatest::FileLines(path));
        return times;
    }
    // The records in the data files, each once, are those expected; each is in the
    // database once or waits for it (`settled`: in the database, nothing waits, no
    // transfer left a note).
    void ExpectOnce(const Series& series, const QList<QDateTime>& expected, bool settled = true) {
        SCOPED_TRACE(series.description.toStdString());
        ExpectSameRecords(CsvTimes(series), expected, "data files");
        if (settled) {
            ExpectSameRecords(DatabaseTimes(series), expected, "database");
            EXPECT_EQ(FilesIn(folder(series), QStringLiteral("temp*")), QStringList());
            EXPECT_EQ(FilesIn(folder(series), QStringLiteral("transfer*")), QStringList());
        } else {
            ExpectSameRecords(DatabaseTimes(series) + WaitingTimes(series), expected,
                              "database and waiting rows");
        }
    }
    QString Log() const { return messages().join(QLatin1Char('\n')); }

    // Bytes in the data files of schedule A.
    qint64 DataBytes(const Series& series) const {
        qint64 bytes = 0;
        for (const QFileInfo& file :
             QDir(folder(series)).entryInfoList({QStringLiteral("*A.csv")}, QDir::Files))
            bytes += file.size();
        return bytes;
    }
    // Waits until the transfer of the logger's schedule A has written some records (a
    // job-based logger's into the raw stream file first).
    bool TransferUnderWay(const Series& series, qint64 before) {
        const QString raw = folder(series) + QStringLiteral("kohaul-stream.tmp");
        return PumpUntil([&] { return DataBytes(series) > before + 2000 || QFileInfo(raw).size() > 2000; },
                         60000);
    }

    // One unload by the window in this process, Stop pressed once the logger's transfer
    // has shown its first progress.
    void UnloadAndStop(const Series& series) {
        frmSmart& window = frmSmart::Load();
        QObject scope;
        bool pressed = false;
        const QString progress =
            QStringLiteral("-> ") + series.description + QStringLiteral(" : Schedule A : ");
        QObject::connect(&window, &QWidget::windowTitleChanged, &scope, [&](const QString& title) {
            if (pressed || !title.startsWith(progress) || !title.contains(QStringLiteral(" of "))) return;
            pressed = true;
            // Pressed from the event loop, never inside the receive path that set the caption.
            QTimer::singleShot(0, &scope, [&window] { window.cmdUnload.click(); });
        });
        window.cmdUnload_Click();
        EXPECT_TRUE(pressed) << "the transfer never showed its progress";
        EXPECT_TRUE(Log().contains(QStringLiteral("Unload Stopped"))) << Log().toStdString();
        ResetEngineState();
    }
    // One unload by the executable, ended by the signal in the middle of the transfer.
    void UnloadAndSignal(const Series& series, int signal) {
        const qint64 before = DataBytes(series);
        ASSERT_TRUE(kohaul.start());
        ASSERT_TRUE(TransferUnderWay(series, before)) << kohaul.errors().toStdString();
        ASSERT_EQ(::kill(static_cast<pid_t>(kohaul.processId()), signal), 0);
        const bool endedItself = kohaul.finish(30000);
        // The end of the session is handled: the program ends by itself, and its exit code
        // tells a run cut short.
        if (signal != SIGKILL) {
            EXPECT_TRUE(endedItself) << kohaul.errors().toStdString();
            EXPECT_EQ(kohaul.exitCode(), 2) << kohaul.errors().toStdString();
        }
    }
    bool Unload() { return kohaul.run({}, 120000); }
    // kohaul with kill-at preloaded: its moment `at` (%1 standing for the logger's folder of
    // the series), its mark file and the further variables given.
    QStringList KillAt(const Series& series, const QString& at, const QString& mark,
                       const QStringList& more = {}) const {
        return KillAtWrapper(QStringLiteral(KILL_AT_LIBRARY), at.arg(folder(series)), mark, more);
    }
    // kohaul with the faults of faulty-disk.sh in place, in a mount namespace of its own.
    bool UnloadWithFaults(const QStringList& faults) {
        const QStringList mountNamespace = datatest::MountNamespace(home.root());
        if (mountNamespace.isEmpty()) {
            ADD_FAILURE() << "this machine refuses a mount namespace with a small file system";
            return false;
        }
        kohaul.setWrapper(mountNamespace +
                          QStringList{QStringLiteral("bash"), QStringLiteral(FAULTY_DISK_SCRIPT)} + faults +
                          QStringList{QStringLiteral("--")});
        const bool ended = Unload();
        kohaul.setWrapper({});
        EXPECT_NE(kohaul.exitCode(), 125)
            << "the faults could not be set up: " << kohaul.errors().toStdString();
        return ended;
    }

    unloadtest::TimeScaleScope scale_{0.1};
    Kohaul kohaul{home};
};

// ---- A run cut short in the middle of a transfer: its rows reach the database, and the
// next run neither repeats nor loses a record.

TEST_F(RecordsOnce, StopInATransferLeavesItsRowsForTheDatabase) {
    for (const Series* series : {&kOlder, &kJobBased}) {
        SCOPED_TRACE(series->model.toStdString());
        ResetEngineState();
        QFile::remove(home.file(QStringLiteral("kohaul.log")));
        TcpLogger logger(ScenarioOf(*series, 1200, 40, true));
        Settings({LoggerRecord(logger, *series)});
        UnloadAndStop(*series);
        ExpectOnce(*series, HandedOut(logger, *series).mid(0, CsvTimes(*series).size()), false);
        EXPECT_FALSE(WaitingTimes(*series).isEmpty()) << "the stopped transfer's rows wait";

        ASSERT_TRUE(Unload()) << kohaul.errors().toStdString();
        ExpectOnce(*series, HandedOut(logger, *series));
        QDir(folder(*series)).removeRecursively();
    }
}

struct SignalCase {
    const char* name;
    const Series* series;
    int signal;
};

void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << c.name;
}

class SignalDuringTransfer : public RecordsOnce, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(SignalDuringTransfer, TheNextRunNeitherRepeatsNorLosesARecord) {
    const SignalCase& c = GetParam();
    TcpLogger logger(ScenarioOf(*c.series, 1200, 40, true));
    Settings({LoggerRecord(logger, *c.series)});
    ASSERT_NO_FATAL_FAILURE(UnloadAndSignal(*c.series, c.signal));
    EXPECT_LT(CsvTimes(*c.series).size(), 1200) << "the transfer was cut in the middle";

    ASSERT_TRUE(Unload()) << kohaul.errors().toStdString();
    ExpectOnce(*c.series, HandedOut(logger, *c.series));
}

INSTANTIATE_TEST_SUITE_P(RecordsOnce, SignalDuringTransfer,
                         ::testing::Values(SignalCase{"SessionEndOlderSeries", &kOlder, SIGTERM},
                                           SignalCase{"KillOlderSeries", &kOlder, SIGKILL},
                                           SignalCase{"HangUpJobBased", &kJobBased, SIGHUP},
                                           SignalCase{"KillJobBased", &kJobBased, SIGKILL}),
                         [](const ::testing::TestParamInfo<SignalCase>& p) {
                             return std::string(p.param.name);
                         });

// ---- A last-unload time that cannot be stored (a folder takes its name while the records
// come): the transfer's records are not kept, so no later run writes them a second time.

TEST_F(RecordsOnce, ATimeThatCannotBeStoredKeepsNoRecordOfItsTransfer) {
    for (const Series* series : {&kOlder, &kJobBased}) {
        SCOPED_TRACE(series->model.toStdString());
        TcpLogger logger(ScenarioOf(*series, 304, 600, true));
        Settings({LoggerRecord(logger, *series)});
        ASSERT_TRUE(Unload()) << kohaul.errors().toStdString();
        ExpectOnce(*series, HandedOut(logger, *series));

        const QString ulast = folder(*series) + series->model + QStringLiteral("A.ini");
        const QByteArray stored = datatest::FileText(ulast).toUtf8();
        ASSERT_FALSE(stored.isEmpty());
        for (int run = 0; run < 2; ++run) {
            // The time was read from the file; the folder stands there when it is stored.
            const qint64 before = DataBytes(*series);
            ASSERT_TRUE(kohaul.start()) << kohaul.errors().toStdString();
            ASSERT_TRUE(TransferUnderWay(*series, before)) << kohaul.errors().toStdString();
            ASSERT_TRUE(QFile::remove(ulast) && QDir().mkdir(ulast));
            ASSERT_TRUE(kohaul.finish(120000)) << kohaul.errors().toStdString();
            EXPECT_TRUE(Log().contains(QStringLiteral("The Last Unload Time could not be Saved to ") + ulast))
                << Log().toStdString();
            ExpectOnce(*series, HandedOut(logger, *series).mid(0, 304));
            ASSERT_TRUE(QDir().rmdir(ulast));
            ASSERT_NO_FATAL_FAILURE(WriteBytes(ulast, stored));
        }

        ASSERT_TRUE(Unload()) << kohaul.errors().toStdString();
        ExpectOnce(*series, HandedOut(logger, *series));
        QDir(folder(*series)).removeRecursively();
    }
}

// ---- A data file of the transfer that someone removes, or replaces by a link to another
// file, while kohaul writes it: the older series' CSV file (or the HTML data file, or the
// transfer's note, which puts the files right after a run cut short) as the stream arrives, the job-based CSV
// file once the conversion has written it (kill-at, preloaded, does it as the conversion deletes the raw
// stream, just before the time would be stored). The logger fails (code 1), the log names the file, the
// last-unload time does not move, the database keeps none of the transfer's rows and nothing is written
// through the link; the next run brings every record once into the data files and the database.

TEST_F(RecordsOnce, ADataFileGoneBeforeItsTimeIsStoredKeepsNoRecordOfItsTransfer) {
    // What is done to the file while the transfer writes it.
    enum class Done { Removed, Linked, SavedOver };
    enum class File { Csv, Html, Note };
    struct Case {
        const char* what;
        const Series* series;
        bool database;
        Done done;
        File file = File::Csv;
    };
    const Case cases[] = {
        {"older series, CSV removed", &kOlder, false, Done::Removed},
        {"older series, CSV linked", &kOlder, false, Done::Linked},
        {"older series with database, CSV removed", &kOlder, true, Done::Removed},
        {"older series with database, CSV linked", &kOlder, true, Done::Linked},
        {"older series with database, HTML data removed", &kOlder, true, Done::Removed, File::Html},
        // Saved again from a copy (as an editor or a sync tool saves): the copy holds part of
        // the transfer's records, and is kept beside the name, never left to hold them twice.
        {"older series with database, CSV saved over from a copy", &kOlder, true, Done::SavedOver},
        {"older series with database, HTML data saved over from a copy", &kOlder, true, Done::SavedOver,
         File::Html},
        // Without its note a run cut short could not take the transfer's records out again.
        {"older series, note removed", &kOlder, false, Done::Removed, File::Note},
        {"older series with database, note saved over from a copy", &kOlder, true, Done::SavedOver,
         File::Note},
        {"job-based, CSV removed", &kJobBased, false, Done::Removed},
        {"job-based, CSV linked", &kJobBased, false, Done::Linked},
        {"job-based with database, CSV removed", &kJobBased, true, Done::Removed},
        {"job-based with database, CSV linked", &kJobBased, true, Done::Linked},
    };
    // A file of the user's own, which the link points at: a template with a header only.
    const QString target = home.root() + QStringLiteral("/template.csv");
    const QByteArray userTemplate = "Date,Time,Level (cm)\r\n";
    const QString mark = home.root() + QStringLiteral("/removed");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Series& series = *c.series;
        const QString dir = folder(series);
        QDir(dir).removeRecursively();
        QFile::remove(home.file(QStringLiteral("kohaul.log")));
        QFile::remove(mark);
        ASSERT_NO_FATAL_FAILURE(WriteBytes(target, userTemplate));
        const bool jobBased = !series.job.isEmpty();
        TcpLogger logger(ScenarioOf(series, 360, 17, !jobBased));
        Record record =
            LoggerRecord(logger, series).set(79, c.database ? QStringLiteral("1") : QStringLiteral("0"));
        if (c.file == File::Html) {
            QList<int> a(12, 0);
            a[0] = 1;
            QList<int> rows(12, 0);
            rows[0] = 12;
            record.row(44, a).row(56, rows);
        }
        Settings({record});

        if (jobBased) {
            QStringList instead{QStringLiteral("KILL_AT_REMOVE=") + dir + QStringLiteral("*A.csv")};
            if (c.done == Done::Linked) instead << QStringLiteral("KILL_AT_LINK=") + target;
            kohaul.setWrapper(KillAt(series, QStringLiteral("before:%1kohaul-stream.tmp"), mark, instead));
            const bool ended = Unload();
            kohaul.setWrapper({});
            ASSERT_TRUE(ended) << kohaul.errors().toStdString();
            ASSERT_TRUE(QFileInfo::exists(mark)) << "the CSV file was never there to remove";
        } else {
            // The stream arrives a few records at a time; the logger (in this process) sends
            // no more until the file is gone.
            const QString html = dir + QStringLiteral("html/htmldataA.txt");
            auto written = [&]() -> QString {
                if (c.file == File::Html) return QFileInfo(html).size() > 3000 ? html : QString();
                const QStringList csv = FilesIn(dir, QStringLiteral("*A.csv"));
                if (csv.size() != 1 || QFileInfo(dir + csv[0]).size() <= 3000) return QString();
                return c.file == File::Note ? dir + QStringLiteral("transferA.txt") : dir + csv[0];
            };
            ASSERT_TRUE(kohaul.start());
            ASSERT_TRUE(PumpUntil([&] { return !written().isEmpty(); }, 60000))
                << kohaul.errors().toStdString();
            const QString file = written();
            if (c.done == Done::SavedOver) {
                QFile::remove(file + QStringLiteral(".copy"));
                ASSERT_TRUE(QFile::copy(file, file + QStringLiteral(".copy")));
                ASSERT_EQ(::rename(QFile::encodeName(file + QStringLiteral(".copy")).constData(),
                                   QFile::encodeName(file).constData()),
                          0);
            } else {
                ASSERT_TRUE(QFile::remove(file));
            }
            if (c.done == Done::Linked) {
                ASSERT_TRUE(QFile::link(target, file));
            }
            ASSERT_TRUE(kohaul.finish(60000)) << kohaul.errors().toStdString();
        }
        const qint64 endedAt = QDateTime::currentSecsSinceEpoch();
        EXPECT_EQ(kohaul.exitCode(), 1) << Log().toStdString();
        const QString gone = c.done == Done::Linked      ? QStringLiteral(" is a Symbolic Link now")
                             : c.done == Done::SavedOver ? QStringLiteral(" is another File now")
                                                         : QStringLiteral(" is gone from its Folder");
        const QString named =
            c.file == File::Html   ? QRegularExpression::escape(dir + QStringLiteral("html/htmldataA.txt"))
            : c.file == File::Note ? QRegularExpression::escape(dir + QStringLiteral("transferA.txt"))
                                   : QRegularExpression::escape(dir) + QStringLiteral("\\d+A\\.csv");
        EXPECT_FALSE(messages()
                         .filter(QRegularExpression(QStringLiteral("^The File ") + named +
                                                    QRegularExpression::escape(gone)))
                         .isEmpty())
            << Log().toStdString();
        EXPECT_EQ(messages().value(messages().size() - 1), QStringLiteral("Unload incomplete"));
        EXPECT_FALSE(QFileInfo::exists(dir + series.model + QStringLiteral("A.ini")))
            << "the time did not move";
        EXPECT_EQ(DatabaseTimes(series).size(), 0) << "no row of the transfer is kept";
        EXPECT_EQ(FilesIn(dir, QStringLiteral("temp*")), QStringList());
        if (c.done == Done::SavedOver && c.file == File::Csv) {
            EXPECT_EQ(FilesIn(dir, QStringLiteral("*A.csv")), QStringList())
                << "the copy is not left to count";
            EXPECT_EQ(FilesIn(dir, QStringLiteral("*A.csv.kept")).size(), 1);
            EXPECT_FALSE(
                messages()
                    .filter(QRegularExpression(QStringLiteral("^") + named +
                                               QStringLiteral(" is another File now : it is kept as ")))
                    .isEmpty())
                << Log().toStdString();
        }

        // The next run's data file gets a name of its own, not the one the link took.
        PumpUntil([&] { return QDateTime::currentSecsSinceEpoch() > endedAt; }, 2000);
        ASSERT_TRUE(Unload()) << kohaul.errors().toStdString();
        EXPECT_EQ(kohaul.exitCode(), 0) << Log().toStdString();
        if (c.database)
            ExpectOnce(series, HandedOut(logger, series));
        else
            ExpectSameRecords(CsvTimes(series), HandedOut(logger, series), "data files");
        EXPECT_EQ(datatest::FileText(target).toLatin1(), userTemplate) << "nothing went through the link";
    }
}

// ---- The raw stream of a job-based transfer changed while the transfer writes it: cut short
// (truncate), saved over from a copy (an editor or a sync tool: a copy renamed over it), or
// replaced by another plain file. The conversion reads only the stream as written: the logger
// fails (code 1), the log names the stream, the last-unload time does not move, no record of
// the transfer stays in the CSV files or the database, and the file the user put at the name
// is kept beside it, never deleted; the next run brings every record once.

TEST_F(RecordsOnce, AStreamNotAsWrittenKeepsNoRecordOfItsTransfer) {
    enum class Done { Cut, SavedOver, Replaced };
    struct Case {
        const char* what;
        Done done;
        bool database;
    };
    const Case cases[] = {
        {"cut", Done::Cut, false},
        {"cut, with database", Done::Cut, true},
        {"saved over from a copy", Done::SavedOver, false},
        {"saved over from a copy, with database", Done::SavedOver, true},
        {"replaced by another file", Done::Replaced, false},
        {"replaced by another file, with database", Done::Replaced, true},
    };
    const Series& series = kJobBased;
    const QString dir = folder(series);
    const QString stream = dir + QStringLiteral("kohaul-stream.tmp");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(dir).removeRecursively();
        QFile::remove(home.file(QStringLiteral("kohaul.log")));
        TcpLogger logger(ScenarioOf(series, 240, 13, true));
        Settings(
            {LoggerRecord(logger, series).set(79, c.database ? QStringLiteral("1") : QStringLiteral("0"))});

        ASSERT_TRUE(kohaul.start());
        ASSERT_TRUE(PumpUntil([&] { return QFileInfo(stream).size() > 3000; }, 60000))
            << kohaul.errors().toStdString();
        QByteArray put;  // what the user's file at the name holds
        if (c.done == Done::Cut) {
            ASSERT_EQ(::truncate(QFile::encodeName(stream).constData(), 1000), 0);
        } else if (c.done == Done::SavedOver) {
            put = datatest::FileText(stream).toLatin1();
            ASSERT_NO_FATAL_FAILURE(WriteBytes(stream + QStringLiteral(".copy"), put));
            ASSERT_EQ(::rename(QFile::encodeName(stream + QStringLiteral(".copy")).constData(),
                               QFile::encodeName(stream).constData()),
                      0);
        } else {
            put = "the user's own notes\r\n";
            ASSERT_TRUE(QFile::remove(stream));
            ASSERT_NO_FATAL_FAILURE(WriteBytes(stream, put));
        }
        ASSERT_TRUE(kohaul.finish(60000)) << kohaul.errors().toStdString();

        EXPECT_EQ(kohaul.exitCode(), 1) << Log().toStdString();
        EXPECT_FALSE(
            messages()
                .filter(QRegularExpression(
                    QStringLiteral("^The File ") + QRegularExpression::escape(stream) +
                    QStringLiteral(" is not as this Unload wrote it \\((it holds less than this Unload "
                                   "wrote|another File stands at its name)\\) : the Last Unload Time "
                                   "stays before the Records of this Unload")))
                .isEmpty())
            << Log().toStdString();
        EXPECT_EQ(messages().value(messages().size() - 1), QStringLiteral("Unload incomplete"));
        EXPECT_FALSE(QFileInfo::exists(dir + series.model + QStringLiteral("A.ini")))
            << "the time did not move";
        EXPECT_EQ(CsvTimes(series).size(), 0) << "no record of the transfer is kept";
        EXPECT_EQ(DatabaseTimes(series).size(), 0);
        EXPECT_EQ(FilesIn(dir, QStringLiteral("temp*")), QStringList());
        EXPECT_EQ(FilesIn(dir, QStringLiteral("transfer*")), QStringList());
        // The user's file is never deleted: it stands beside the name, as it was.
        EXPECT_FALSE(QFileInfo::exists(stream));
        if (c.done == Done::Cut) {
            EXPECT_EQ(FilesIn(dir, QStringLiteral("kohaul-stream.tmp*")), QStringList());
        } else {
            EXPECT_EQ(datatest::FileText(stream + QStringLiteral(".kept")).toLatin1(), put);
        }

        ASSERT_TRUE(Unload()) << kohaul.errors().toStdString();
        EXPECT_EQ(kohaul.exitCode(), 0) << Log().toStdString();
        if (c.database)
            ExpectOnce(series, HandedOut(logger, series));
        else
            ExpectSameRecords(CsvTimes(series), HandedOut(logger, series), "data files");
    }
}

// ---- The database work file gone after the last-unload time moved past its rows (another
// program of the user's cleaning the folder, say): those rows come with no later unload, so
// the run says so, names the file and ends with code 1, never as complete.

TEST_F(RecordsOnce, AWorkFileGoneAfterTheTimeMovedIsSaid) {
    TcpLogger logger(ScenarioOf(kOlder, 300, 23));
    Settings({LoggerRecord(logger, kOlder).set(79, QStringLiteral("1"))});
    const QString dir = folder(kOlder);
    const QString mark = home.root() + QStringLiteral("/removed");
    kohaul.setWrapper(KillAt(kOlder, QStringLiteral("after:%1") + kOlder.model + QStringLiteral("A.ini"),
                             mark, {QStringLiteral("KILL_AT_REMOVE=") + dir + QStringLiteral("temp0")}));
    const bool ended = Unload();
    kohaul.setWrapper({});
    ASSERT_TRUE(ended) << kohaul.errors().toStdString();
    ASSERT_TRUE(QFileInfo::exists(mark)) << "the work file was never there to remove";
    EXPECT_EQ(kohaul.exitCode(), 1) << Log().toStdString();
    EXPECT_TRUE(QFileInfo::exists(dir + kOlder.model + QStringLiteral("A.ini"))) << "the time moved";
    EXPECT_FALSE(
        messages()
            .filter(QStringLiteral("The Work File ") + dir +
                    QStringLiteral("temp0 is not as this Unload wrote it (it is gone from its Folder)"))
            .isEmpty())
        << Log().toStdString();
    EXPECT_EQ(messages().value(messages().size() - 1), QStringLiteral("Unload incomplete"));
}

// ---- A work file read back after the last-unload time moved past its records, changed just
// then (kill-at, preloaded, does it once the time's file takes its name): the database work
// file, whose rows the database step stores, and the HTML data file, whose rows the page
// shows. Cut, or saved over from a copy, it is not read: the log names it, the run ends with
// code 1, and what stands at its name is kept beside it, never deleted, so no later rows join
// it; the data files hold every record once.

TEST_F(RecordsOnce, AWorkFileChangedAfterTheTimeMovedIsNotRead) {
    enum class Done { Cut, SavedOver };
    struct Case {
        const char* what;
        const Series* series;
        const char* file;  // in the logger's folder
        Done done;
        const char* said;  // the log's line, %1 standing for the file
    };
    const char* const workFile =
        "^The Work File %1 is not as this Unload wrote it \\(%2\\) : Rows of this Unload's Records of "
        "Schedule "
        "A are not in the Database ";
    const char* const htmlData = "^The File %1 is not as this Unload wrote it \\(%2\\)$";
    const Case cases[] = {
        {"the database work file cut", &kOlder, "temp0", Done::Cut, workFile},
        {"the database work file saved over from a copy", &kOlder, "temp0", Done::SavedOver, workFile},
        {"the HTML data file cut", &kJobBased, "html/htmldataA.txt", Done::Cut, htmlData},
        {"the HTML data file saved over from a copy", &kJobBased, "html/htmldataA.txt", Done::SavedOver,
         htmlData},
    };
    const QString mark = home.root() + QStringLiteral("/changed");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Series& series = *c.series;
        const QString dir = folder(series);
        const QString file = dir + QLatin1String(c.file);
        QDir(dir).removeRecursively();
        QFile::remove(home.file(QStringLiteral("kohaul.log")));
        QFile::remove(mark);
        TcpLogger logger(ScenarioOf(series, 300, 21));
        const bool page = c.series == &kJobBased;
        Record record =
            LoggerRecord(logger, series).set(79, page ? QStringLiteral("0") : QStringLiteral("1"));
        if (page) {
            QList<int> a(12, 0);
            a[0] = 1;
            QList<int> rows(12, 0);
            rows[0] = 12;
            record.row(44, a).row(56, rows);
        }
        Settings({record});
        QStringList done{QStringLiteral("KILL_AT_REMOVE=") + file};
        done << (c.done == Done::Cut ? QStringLiteral("KILL_AT_CUT=700")
                                     : QStringLiteral("KILL_AT_SAVE_OVER=1"));
        kohaul.setWrapper(
            KillAt(series, QStringLiteral("after:%1") + series.model + QStringLiteral("A.ini"), mark, done));
        const bool ended = Unload();
        kohaul.setWrapper({});
        ASSERT_TRUE(ended) << kohaul.errors().toStdString();
        ASSERT_TRUE(QFileInfo::exists(mark)) << "the file was never there to change";

        EXPECT_EQ(kohaul.exitCode(), 1) << Log().toStdString();
        const QString change = c.done == Done::Cut ? QStringLiteral("it holds less than this Unload wrote")
                                                   : QStringLiteral("another File stands at its name");
        EXPECT_EQ(messages()
                      .filter(QRegularExpression(
                          QLatin1String(c.said).arg(QRegularExpression::escape(file), change)))
                      .size(),
                  1)
            << Log().toStdString();
        EXPECT_EQ(messages().value(messages().size() - 1), QStringLiteral("Unload incomplete"));
        EXPECT_FALSE(QFileInfo::exists(file));
        EXPECT_TRUE(QFileInfo(file + QStringLiteral(".kept")).isFile()) << "what stood at its name is kept";
        if (c.done == Done::Cut) {
            EXPECT_EQ(QFileInfo(file + QStringLiteral(".kept")).size(), 700);
        }
        EXPECT_EQ(DatabaseTimes(series).size(), 0) << "none of its rows is read";
        ExpectSameRecords(CsvTimes(series), HandedOut(logger, series), "data files");
    }
}

// ---- A full disk while the rows go to the database: they wait, in the work file that
// took them with the data file, and the next run stores them.

TEST_F(RecordsOnce, AFullDiskLeavesEveryRowInTheDatabaseOrWaiting) {
    TcpLogger logger(ScenarioOf(kOlder, 600, 4000));
    Settings({LoggerRecord(logger, kOlder)});
    ASSERT_TRUE(Unload()) << kohaul.errors().toStdString();
    ExpectOnce(kOlder, HandedOut(logger, kOlder));

    // The logger's folder on a file system with room for the data file of the next
    // unload's records but not for them in the database too.
    qint64 used = 0;
    for (const QFileInfo& file : QDir(folder(kOlder)).entryInfoList(QDir::Files))
        used += (file.size() + 4095) / 4096 * 4096 + 4096;
    const QString target = folder(kOlder).chopped(1);
    ASSERT_TRUE(UnloadWithFaults({QStringLiteral("full"), target, QString::number(used + 160 * 1024)}))
        << kohaul.errors().toStdString();
    EXPECT_FALSE(kohaul.boxes().filter(QStringLiteral("|critical")).isEmpty()) << "the full disk is reported";
    EXPECT_TRUE(messages().filter(QRegularExpression(QStringLiteral("^0 Rows "))).isEmpty())
        << Log().toStdString();
    ExpectOnce(kOlder, HandedOut(logger, kOlder).mid(0, CsvTimes(kOlder).size()), false);

    ASSERT_TRUE(Unload()) << kohaul.errors().toStdString();
    ExpectOnce(kOlder, HandedOut(logger, kOlder));
}

// ---- A limit on the size of the files the program may write (ulimit -f, set by a user or
// a scheduler) is a full disk: the write that passes it fails, the file is named and the
// run ends with code 1, never killed by the limit's signal with its lock left behind; the
// next run brings every record once.

TEST_F(RecordsOnce, AFileSizeLimitIsAFullDisk) {
    TcpLogger logger(ScenarioOf(kOlder, 1700, 29));
    Settings({LoggerRecord(logger, kOlder)});
    kohaul.setWrapper({QStringLiteral("prlimit"), QStringLiteral("--fsize=40000"), QStringLiteral("--")});
    const bool ended = Unload();
    kohaul.setWrapper({});
    ASSERT_TRUE(ended) << kohaul.errors().toStdString();
    EXPECT_EQ(kohaul.exitCode(), 1) << Log().toStdString();
    EXPECT_FALSE(messages().filter(QString::fromLocal8Bit(std::strerror(EFBIG))).isEmpty())
        << Log().toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder(kOlder) + QStringLiteral("kohaul-folder.lock")));

    ASSERT_TRUE(Unload()) << kohaul.errors().toStdString();
    EXPECT_EQ(kohaul.exitCode(), 0) << Log().toStdString();
    ExpectOnce(kOlder, HandedOut(logger, kOlder));
}

// ---- The running job changes: each job is asked from its own last-unload time, and a
// job without one for all its records.

TEST_F(RecordsOnce, EachJobKeepsItsOwnLastUnloadTime) {
    TcpLogger logger(ScenarioOf(kJobBased, 240, 14));
    Settings({LoggerRecord(logger, kJobBased)});
    // A last-unload file written before the files named their job stays the running job's.
    ASSERT_TRUE(QDir().mkpath(folder(kJobBased)));
    const QString mainFile = folder(kJobBased) + QStringLiteral("VX422A.ini");
    ASSERT_NO_FATAL_FAILURE(
        WriteBytes(mainFile, kJobBased.start.addSecs(99 * kJobBased.step)
                                 .toString(QStringLiteral("yyyy/MM/dd,HH:mm:ss,0.000001\r\n"))
                                 .toLatin1()));
    ASSERT_TRUE(Unload()) << kohaul.errors().toStdString();
    const QList<QDateTime> river = HandedOut(logger, kJobBased, 100);
    ExpectOnce(kJobBased, river);

    ASSERT_TRUE(logger.logger.jobStore().start(kLake.job));
    ASSERT_TRUE(Unload()) << kohaul.errors().toStdString();
    ExpectOnce(kJobBased, river + HandedOut(logger, kLake));
    EXPECT_TRUE(logger.logger.commandsReceived().contains("U\"LAKE\"A")) << "all of the new job's records";

    ASSERT_TRUE(logger.logger.jobStore().start(kJobBased.job));
    ASSERT_TRUE(Unload()) << kohaul.errors().toStdString();
    ExpectOnce(kJobBased, HandedOut(logger, kJobBased, 100) + HandedOut(logger, kLake));
    EXPECT_EQ(datatest::FileLines(mainFile).value(1), kJobBased.job);
    EXPECT_EQ(datatest::FileLines(folder(kJobBased) + QStringLiteral("VX422A-LAKE.ini")).value(1), kLake.job);
}

// ---- A link planted at the name of a work file: refused, never written through, a
// dangling one never makes its target.

TEST_F(RecordsOnce, AWorkFileIsNeverWrittenThroughALink) {
    TcpLogger logger(ScenarioOf(kOlder, 300, 20));
    Settings({LoggerRecord(logger, kOlder)});
    ASSERT_TRUE(Unload()) << kohaul.errors().toStdString();
    const QString victim = home.root() + QStringLiteral("/profile");
    const QString absent = home.root() + QStringLiteral("/made-by-link");
    ASSERT_NO_FATAL_FAILURE(WriteBytes(victim, "echo hello\n"));
    // A database that cannot take the rows: they would be kept in the work file.
    ASSERT_NO_FATAL_FAILURE(WriteBytes(database(kOlder), "not a database\n"));
    for (const QString& target : {victim, absent}) {
        SCOPED_TRACE(target.toStdString());
        const QString work = folder(kOlder) + QStringLiteral("temp0");
        QFile::remove(work);
        ASSERT_TRUE(QFile::link(target, work));
        ASSERT_TRUE(Unload()) << kohaul.errors().toStdString();
        EXPECT_TRUE(Log().contains(QStringLiteral("Symbolic link refused (") + work)) << Log().toStdString();
        EXPECT_TRUE(QFileInfo(work).isSymLink());
    }
    EXPECT_EQ(datatest::FileText(victim), QStringLiteral("echo hello\n"));
    EXPECT_FALSE(QFileInfo::exists(absent));
}

// ---- A kill in the database step, at one exact moment (kill-at, preloaded into kohaul):
// once the commit that stored schedule A's rows is made, before their work file goes; or as
// that commit would complete (its journal still there, so the next open rolls it back).
// The next runs store every row once, also when schedule B's rows go in first (A deselected
// meanwhile).

// Schedule B of the older-series logger.
const Series kOlderB{
    kOlder.model, kOlder.description, kOlder.key, QString(), QDateTime(QDate(2026, 1, 6), QTime(5, 30)), 600,
    'B'};

struct KillCase {
    const char* name;
    const char* at;  // KILL_AT, %1 standing for the logger's folder
};

void PrintTo(const KillCase& c, std::ostream* os) {
    *os << c.name;
}

class KillInTheDatabaseStep : public RecordsOnce, public ::testing::WithParamInterface<KillCase> {};

TEST_P(KillInTheDatabaseStep, TheNextRunsStoreEveryRowOnce) {
    QString error;
    const auto scenario =
        sim::Scenario::parse(QStringLiteral("model = VX722\nident = :526,5\n"
                                            "channels.A = Temp:degC, Humidity:%RH\nchannels.B = Level:m\n"
                                            "data.A = 304 from 2026-01-04 00:00:00 every 300 grow 44\n"
                                            "data.B = 4 from 2026-01-06 05:30:00 every 600 grow 4\n"),
                             &error);
    ASSERT_TRUE(scenario.has_value()) << error.toStdString();
    TcpLogger logger(*scenario);
    auto settings = [&](bool selectA) {
        const QList<int> both{1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        QList<int> selected = both;
        selected[0] = selectA ? 1 : 0;
        Settings({TcpRecord(At(logger), kOlder.model, kOlder.description)
                      .row(8, selected)
                      .row(20, both)
                      .row(32, both)
                      .set(76, kOlder.key)
                      .set(79, QStringLiteral("1"))});
    };
    settings(true);
    ASSERT_TRUE(Unload()) << kohaul.errors().toStdString();

    const QString mark = home.root() + QStringLiteral("/killed");
    kohaul.setWrapper(KillAt(kOlder, QLatin1String(GetParam().at), mark));
    EXPECT_FALSE(Unload()) << "killed";
    kohaul.setWrapper({});
    ASSERT_TRUE(QFileInfo::exists(mark)) << "the kill never came: " << kohaul.errors().toStdString();

    settings(false);
    ASSERT_TRUE(Unload()) << kohaul.errors().toStdString();
    EXPECT_EQ(kohaul.exitCode(), 0) << Log().toStdString();
    settings(true);
    ASSERT_TRUE(Unload()) << kohaul.errors().toStdString();
    ExpectOnce(kOlder, HandedOut(logger, kOlder));
    ExpectOnce(kOlderB, HandedOut(logger, kOlderB));
}

INSTANTIATE_TEST_SUITE_P(RecordsOnce, KillInTheDatabaseStep,
                         ::testing::Values(KillCase{"AfterTheCommit", "before:%1temp0*"},
                                           KillCase{"AsTheCommitCompletes", "before:%1*.mdb-journal"}),
                         [](const ::testing::TestParamInfo<KillCase>& p) {
                             return std::string(p.param.name);
                         });

// ---- Five unloads in a row, of a job-based logger and an older-series logger: a Stop, the
// end of the session, a kill, a full disk and a change of job in between. Every record once
// in the data files and in the database.

TEST_F(RecordsOnce, FiveUnloadsWithEveryKindOfEndInBetween) {
    TcpLogger river(ScenarioOf(kJobBased, 300, 24));
    TcpLogger tank(ScenarioOf(kOlder, 1200, 40, true));
    Settings({LoggerRecord(river, kJobBased), LoggerRecord(tank, kOlder)});

    UnloadAndStop(kOlder);
    ASSERT_NO_FATAL_FAILURE(UnloadAndSignal(kOlder, SIGTERM));
    ASSERT_NO_FATAL_FAILURE(UnloadAndSignal(kOlder, SIGKILL));
    ASSERT_TRUE(QFileInfo::exists(database(kOlder))) << "made by the stopped run";
    ASSERT_TRUE(UnloadWithFaults(
        {QStringLiteral("full"), database(kOlder), QString::number(QFileInfo(database(kOlder)).size())}))
        << kohaul.errors().toStdString();
    EXPECT_FALSE(WaitingTimes(kOlder).isEmpty()) << "the rows the full disk refused wait";
    ASSERT_TRUE(river.logger.jobStore().start(kLake.job));
    ASSERT_TRUE(Unload()) << kohaul.errors().toStdString();

    ExpectOnce(kJobBased, HandedOut(river, kJobBased) + HandedOut(river, kLake));
    ExpectOnce(kOlder, HandedOut(tank, kOlder));
}

}  // namespace
