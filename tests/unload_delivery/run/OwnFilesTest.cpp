// A run's recovery touches only its own files: a transfer note planted in a logger's folder
// (naming files outside it through a link, itself a link, another user's) cuts and deletes
// nothing; a data file the user changed after a killed run loses nothing of the user's and
// every record still ends up once in the data files; the restore after a failed step and the
// database stay in the folders the run opened though a link takes their place meanwhile; a
// work file of another user is never stored into the user's database. kohaul runs as its
// executable against simulated loggers on loopback (kill-at, preloaded, ends it at one exact
// moment) and a real SQLite database.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/OutputFile.h"
#include "platform/OutputFolder.h"
#include "tests/common/TestEnv.h"
#include "tests/peers/SqliteTool.h"
#include "tests/sim/ScheduleStore.h"
#include "tests/unload_data/DataTestSupport.h"
#include "tests/unload_delivery/run/RunSeries.h"
#include "tests/unload_engine/EngineTestSupport.h"

namespace {

using namespace enginetest;
using datatest::FilesIn;
using unloadtest::TcpLogger;
using namespace runseries;

const Series kOlder{QStringLiteral("VX722"),
                    QStringLiteral("North Tank"),
                    QStringLiteral("::7"),
                    QString(),
                    QDateTime(QDate(2026, 2, 3), QTime(0, 10)),
                    270};
const Series kJobBased{QStringLiteral("VX422"),
                       QStringLiteral("River Gauge"),
                       QStringLiteral("::8"),
                       QStringLiteral("RIVER"),
                       QDateTime(QDate(2026, 3, 7), QTime(4, 0)),
                       90};

sim::Scenario ScenarioOf(const Series& series, int records, int grow, bool slow = false) {
    QString text = QStringLiteral("model = %1\n").arg(series.model);
    if (series.job.isEmpty())
        text += QStringLiteral("ident = :526,5\nchannels.A = Temp:degC, Humidity:%RH\n");
    else
        text +=
            QStringLiteral("serial = 004711\njobs = %1\ncurrent_job = %1\nchannels.A = Temp:degC, Flow:l/s\n")
                .arg(series.job);
    return ParseScenario(text + DataLine(series, records, grow), slow);
}

QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The record times in the data files of schedule A, read as a user's program would: lines
// ended by LF or CR LF.
QList<QDateTime> CsvTimes(const QString& folder) {
    QList<QDateTime> times;
    for (const QString& name : FilesIn(folder, QStringLiteral("*A.csv")))
        for (QByteArray line : ReadBytes(folder + name).split('\n')) {
            if (line.endsWith('\r')) line.chop(1);
            const QDateTime time = RowTime(QString::fromLatin1(line));
            if (time.isValid()) times << time;
        }
    std::sort(times.begin(), times.end());
    return times;
}

QString Joined(const QList<QDateTime>& times) {
    QStringList texts;
    for (const QDateTime& time : times)
        texts << time.toString(Qt::ISODate);
    return texts.join(QLatin1Char(' ')).left(400);
}

class OwnFiles : public EngineTest {
protected:
    // The logger with schedule A as CSV, only new data at each unload; optionally its HTML
    // page and database.
    Record LoggerRecord(const TcpLogger& logger, const Series& series, bool html = false,
                        bool mdb = false) const {
        return datatest::WithSchedules(
                   TcpRecord(QStringLiteral("127.0.0.1:") + logger.port(), series.model, series.description),
                   series.job.isEmpty() ? QStringLiteral("ABCDX") : QStringLiteral("ABCDEFGHIJKX"),
                   {QStringLiteral("A"), QStringLiteral("A"), html ? QStringLiteral("A") : QString(),
                    QStringLiteral("A"), 12})
            .set(76, series.key)
            .set(79, mdb ? QStringLiteral("1") : QStringLiteral("0"));
    }
    void Settings(const Record& record, bool oneFile = false) {
        QStringList options{QStringLiteral("RunKoHaulOnStartup=True"),
                            QStringLiteral("ExitAfterUnload=True")};
        if (oneFile) options << QStringLiteral("SaveToOneFile=True");
        writeSettings({record}, options);
    }
    QString base() const { return home.file(QStringLiteral("UnloadAll/")); }
    QString folder(const Series& series) const { return base() + series.description + QLatin1Char('/'); }
    QString Log() const { return messages().join(QLatin1Char('\n')); }
    bool Unload() { return kohaul.run({}, 120000); }
    // One unload, ended by kill-at at the moment of its pattern (%1: the logger's folder).
    void UnloadKilledAt(const Series& series, const QString& at) {
        const QString mark = home.root() + QStringLiteral("/killed");
        QFile::remove(mark);
        kohaul.setWrapper(KillAtWrapper(QStringLiteral(KILL_AT_LIBRARY), at.arg(folder(series)), mark));
        EXPECT_FALSE(Unload()) << "killed";
        kohaul.setWrapper({});
        ASSERT_TRUE(QFileInfo::exists(mark)) << "the kill never came: " << kohaul.errors().toStdString();
    }
    // Bytes in the data files of schedule A, and in the raw stream of a job-based transfer.
    qint64 DataBytes(const Series& series) const {
        qint64 bytes = QFileInfo(folder(series) + QStringLiteral("kohaul-stream.tmp")).size();
        for (const QFileInfo& file :
             QDir(folder(series)).entryInfoList({QStringLiteral("*A.csv")}, QDir::Files))
            bytes += file.size();
        return bytes;
    }
    // Starts an unload and waits until its transfer has written records; false when it never did.
    bool StartTransfer(const Series& series) {
        const qint64 before = DataBytes(series);
        if (!kohaul.start()) return false;
        return PumpUntil([&] { return DataBytes(series) > before + 1500; }, 60000);
    }
    void ExpectOnce(const Series& series, const QList<QDateTime>& expected) {
        QList<QDateTime> sorted = expected;
        std::sort(sorted.begin(), sorted.end());
        const QList<QDateTime> actual = CsvTimes(folder(series));
        EXPECT_EQ(actual.size(), sorted.size()) << Log().toStdString();
        EXPECT_TRUE(actual == sorted) << "data files: " << Joined(actual).toStdString()
                                      << "\nexpected: " << Joined(sorted).toStdString();
    }

    unloadtest::TimeScaleScope scale_{0.1};
    Kohaul kohaul{home};
};

// ---- A note planted in the logger's folder by someone who can write there.

TEST_F(OwnFiles, APlantedNoteCutsAndDeletesNothing) {
    TcpLogger logger(ScenarioOf(kOlder, 60, 6));
    Settings(LoggerRecord(logger, kOlder));
    ASSERT_TRUE(Unload()) << kohaul.errors().toStdString();
    const QString dir = folder(kOlder);
    const QString outside = home.root() + QStringLiteral("/outside/");
    const QString note = dir + QStringLiteral("transferA.txt");
    const QByteArray finance = "Account,Balance\r\n4711,1093.27\r\n5230,-88.10\r\n";
    const QByteArray own = "Date,Time,Temp (degC)\r\n03/02/2026,00:10:00,7.25\r\n";
    // An earlier version's note, naming files outside the folder through a link in it, and a
    // last-unload file that is not there.
    const QByteArray outsideNote = "ulast 0:0 /nonexistent\r\nfile 10 " + QFile::encodeName(dir) +
                                   "sub/../FINANCEDATA.csv\r\nfile -1 " + QFile::encodeName(dir) +
                                   "sub/../removeA.csv\r\n";
    // One naming a file of the folder as the transfer's own, to be deleted.
    const QByteArray insideNote = "ulast 0:0 " + QFile::encodeName(dir) + "VX722Z.ini\r\nfile -1 " +
                                  QFile::encodeName(dir) + "keepA.csv\r\n";
    // A note of this version whose first part is not as written (edited, or cut short): it names
    // the last-unload file as it stands, so the note would be used if it were trusted.
    auto changedNote = [&] {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(dir + QStringLiteral("VX722A.ini")).constData(), &st), 0);
        return "kohaul transfer note 3\r\nlogger ::7 VX722\r\nschedule A\r\nulast " +
               QByteArray::number(static_cast<quint64>(st.st_dev)) + ':' +
               QByteArray::number(static_cast<quint64>(st.st_ino)) +
               " VX722A.ini\r\nfile 0 -1 0:0 0 - keepA.csv\r\nbegun 0123456789abcdef\r\n";
    };
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* what;
        QByteArray text;
        bool link;          // the note is a link to a file elsewhere
        bool otherUser;     // the note belongs to another user
        const char* why{};  // why it is not used, when the log must say it
    };
    const Case cases[] = {
        {"links to files outside", outsideNote, false, false},
        {"the note a link", insideNote, true, false},
        {"another user's note", insideNote, false, true},
        {"a note whose first part is not as written", QByteArray(), false, false,
         "it is not whole as KoHaul wrote it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.otherUser && !root) {
            std::printf(
                "%s: left out, as giving a file to another user needs root (the root stage runs it)\n",
                c.what);
            continue;
        }
        QDir(outside).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(outside + QStringLiteral("deeper")));
        ASSERT_NO_FATAL_FAILURE(WriteBytes(outside + QStringLiteral("FINANCEDATA.csv"), finance));
        ASSERT_NO_FATAL_FAILURE(WriteBytes(outside + QStringLiteral("removeA.csv"), finance));
        ASSERT_NO_FATAL_FAILURE(WriteBytes(dir + QStringLiteral("keepA.csv"), own));
        QFile::remove(dir + QStringLiteral("sub"));
        // "sub/.." leads to the folder above the link's target: outside.
        ASSERT_TRUE(QFile::link(outside + QStringLiteral("deeper"), dir + QStringLiteral("sub")));
        QFile::remove(note);
        if (c.link) {
            ASSERT_NO_FATAL_FAILURE(WriteBytes(outside + QStringLiteral("note.txt"), c.text));
            ASSERT_TRUE(QFile::link(outside + QStringLiteral("note.txt"), note));
        } else {
            ASSERT_NO_FATAL_FAILURE(WriteBytes(note, c.why ? changedNote() : c.text));
            if (c.otherUser) {
                ASSERT_EQ(::chown(QFile::encodeName(note).constData(), 4242, 4242), 0);
            }
        }
        ASSERT_TRUE(Unload()) << kohaul.errors().toStdString();
        EXPECT_EQ(ReadBytes(outside + QStringLiteral("FINANCEDATA.csv")), finance);
        EXPECT_EQ(ReadBytes(outside + QStringLiteral("removeA.csv")), finance);
        EXPECT_EQ(ReadBytes(dir + QStringLiteral("keepA.csv")), own);
        EXPECT_TRUE(Log().contains(QStringLiteral("The Note ") + note)) << Log().toStdString();
        if (c.why) {
            EXPECT_TRUE(Log().contains(QStringLiteral("The Note ") + note +
                                       QStringLiteral(" of an Unload that was cut short is not Used (") +
                                       QLatin1String(c.why) + QLatin1Char(')')))
                << Log().toStdString();
        }
        QFile::remove(dir + QStringLiteral("keepA.csv"));
    }
    QFile::remove(dir + QStringLiteral("sub"));
    QFile::remove(note);
    ExpectOnce(kOlder, HandedOut(logger, kOlder));
}

// ---- A job-based logger's unload killed as its CSV lines are written and its time is about
// to be stored; then the user adds a line to the newest CSV file, or saves it again from a
// spreadsheet (line ends LF). Nothing the user wrote is lost, every record once in the data
// files, and an unchanged file leaves nothing behind.

TEST_F(OwnFiles, AFileChangedAfterAKilledRunLosesNothing) {
    enum class Change { None, LineAdded, SavedAgain };
    struct Case {
        const char* what;
        bool oneFile;
        Change change;
    };
    const Case cases[] = {
        {"one file, unchanged", true, Change::None},
        {"one file, a line added", true, Change::LineAdded},
        {"one file, saved again", true, Change::SavedAgain},
        {"a file per unload, a line added", false, Change::LineAdded},
    };
    const QByteArray userLine = "user's note: gauge cleaned 09:40\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(base()).removeRecursively();
        QFile::remove(home.file(QStringLiteral("kohaul.log")));
        TcpLogger logger(ScenarioOf(kJobBased, 83, 37));
        Settings(LoggerRecord(logger, kJobBased), c.oneFile);
        const QString dir = folder(kJobBased);
        if (c.oneFile) {
            ASSERT_TRUE(Unload()) << kohaul.errors().toStdString();
        }
        ASSERT_NO_FATAL_FAILURE(UnloadKilledAt(kJobBased, QStringLiteral("before:%1VX422A.ini")));
        const QStringList csv = FilesIn(dir, QStringLiteral("*A.csv"));
        ASSERT_EQ(csv.size(), 1);
        const QString newest = dir + csv.constFirst();
        QByteArray changed = ReadBytes(newest);
        if (c.change == Change::LineAdded) {
            QFile file(newest);
            ASSERT_TRUE(file.open(QIODevice::Append) && file.write(userLine) == userLine.size());
            changed += userLine;
        } else if (c.change == Change::SavedAgain) {
            // As a spreadsheet saves it: a new file in the old one's place, other line ends.
            changed.replace("\r\n", "\n");
            ASSERT_TRUE(QFile::remove(newest));
            ASSERT_NO_FATAL_FAILURE(WriteBytes(newest, changed));
        }

        ASSERT_TRUE(Unload()) << kohaul.errors().toStdString();
        ExpectOnce(kJobBased, HandedOut(logger, kJobBased));
        const QStringList kept = FilesIn(dir, QStringLiteral("*.kept*"));
        QByteArray everything;
        for (const QString& name : FilesIn(dir, QStringLiteral("*A.csv*")))
            everything += ReadBytes(dir + name);
        if (c.change == Change::None) {
            EXPECT_EQ(kept, QStringList());
        } else if (c.change == Change::LineAdded) {
            EXPECT_EQ(kept.size(), 1) << Log().toStdString();
            for (const QString& name : kept) {
                EXPECT_TRUE(ReadBytes(dir + name).contains(userLine));
                EXPECT_TRUE(Log().contains(dir + name)) << Log().toStdString();
            }
        } else {
            // The rows that stood before stay as the user saved them.
            EXPECT_TRUE(ReadBytes(newest).startsWith(changed)) << "the file saved again is left whole";
        }
        EXPECT_EQ(FilesIn(dir, QStringLiteral("transfer*")), QStringList());
        if (c.change == Change::LineAdded) {
            EXPECT_TRUE(everything.contains(userLine));
        }
    }
}

// ---- The last-unload file of a schedule that stands there but is not read (a link to a copy
// of the user's own, another user's file naming a later time, the user's own file that cannot
// be read, or that holds no time: emptied, or edited into garbage): never taken for none, which would bring
// every record the logger holds again. The schedule is not unloaded (code 1, the log naming the file and
// why); once the file is put right the next unload brings each record once.

TEST_F(OwnFiles, ALastUnloadFileThatIsNotReadIsNeverTakenForNone) {
    enum class Put { LinkToCopy, OtherUsersLater, Unreadable, Emptied, Garbage };
    struct Case {
        const char* what;
        const Series& series;
        Put put;
    };
    const Case cases[] = {
        {"job-based: a link to a copy of the user's own", kJobBased, Put::LinkToCopy},
        {"older series: a link to a copy of the user's own", kOlder, Put::LinkToCopy},
        {"job-based: another user's file, a later time", kJobBased, Put::OtherUsersLater},
        {"older series: the user's own, unreadable", kOlder, Put::Unreadable},
        {"job-based: the user's own, emptied", kJobBased, Put::Emptied},
        {"older series: the user's own, garbage", kOlder, Put::Garbage},
    };
    const bool root = ::geteuid() == 0;
    const QString copy = home.root() + QStringLiteral("/copy.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.put == Put::OtherUsersLater && !root) {
            std::printf(
                "%s: left out, as giving a file to another user needs root (the root stage runs it)\n",
                c.what);
            continue;
        }
        if (c.put == Put::Unreadable && root) {
            std::printf("%s: left out, as root reads any file (the normal user's stage runs it)\n", c.what);
            continue;
        }
        QDir(base()).removeRecursively();
        QFile::remove(home.file(QStringLiteral("kohaul.log")));
        TcpLogger logger(ScenarioOf(c.series, 90, 11));
        Settings(LoggerRecord(logger, c.series));
        ASSERT_TRUE(Unload()) << kohaul.errors().toStdString();
        const QString dir = folder(c.series);
        const QString ulast = dir + c.series.model + QStringLiteral("A.ini");
        const QByteArray stored = ReadBytes(ulast);
        ASSERT_FALSE(stored.isEmpty());
        QString why;
        if (c.put == Put::LinkToCopy) {
            ASSERT_NO_FATAL_FAILURE(WriteBytes(copy, stored));
            ASSERT_TRUE(QFile::remove(ulast));
            ASSERT_TRUE(QFile::link(copy, ulast));
            why = platform::kSymbolicLinkRefused;
        } else if (c.put == Put::OtherUsersLater) {
            ASSERT_NO_FATAL_FAILURE(
                WriteBytes(ulast, "2099/01/01,00:00:00,0.000001\r\n" + c.series.job.toLatin1() + "\r\n"));
            ASSERT_TRUE(testenv::GiveToOtherUser(ulast, 0644));
            why = platform::kNotOwnRefused;
        } else if (c.put == Put::Unreadable) {
            ASSERT_TRUE(QFile::setPermissions(ulast, QFileDevice::WriteOwner));
            why = QString::fromLocal8Bit(std::strerror(EACCES));
        } else {
            ASSERT_NO_FATAL_FAILURE(
                WriteBytes(ulast, c.put == Put::Emptied ? QByteArray() : "\x01hello 2026\r\n"));
            why = QStringLiteral("it holds no Last Unload Time; delete it to Unload all the Data again");
        }
        const QList<QDateTime> before = CsvTimes(dir);

        ASSERT_TRUE(Unload()) << kohaul.errors().toStdString();
        EXPECT_EQ(kohaul.exitCode(), 1) << Log().toStdString();
        EXPECT_TRUE(Log().contains(QStringLiteral("The Last Unload Time cannot be Read from ") + ulast +
                                   QStringLiteral(" (") + why +
                                   QStringLiteral(") : Schedule A is not Unloaded")))
            << Log().toStdString();
        EXPECT_TRUE(CsvTimes(dir) == before) << "nothing of the logger's again";

        // The user puts the file right, as the log says: each record once.
        ASSERT_TRUE(QFile::remove(ulast));
        ASSERT_NO_FATAL_FAILURE(WriteBytes(ulast, stored));
        ASSERT_TRUE(Unload()) << kohaul.errors().toStdString();
        EXPECT_EQ(kohaul.exitCode(), 0) << Log().toStdString();
        ExpectOnce(c.series, HandedOut(logger, c.series));
    }
}

// ---- The logger's html folder replaced by a link while a transfer runs whose time cannot be
// stored (a folder takes its name): the records are taken out again in the folder the
// run opened; the link's target loses nothing.

TEST_F(OwnFiles, TheRestoreStaysInTheFolderTheRunOpened) {
    TcpLogger logger(ScenarioOf(kOlder, 1200, 40, true));
    Settings(LoggerRecord(logger, kOlder, true));
    const QString dir = folder(kOlder);
    const QString target = home.root() + QStringLiteral("/target/");
    const QByteArray victim = "the target's own page rows\r\n";
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("html")));
    ASSERT_TRUE(QDir().mkpath(target));
    ASSERT_NO_FATAL_FAILURE(WriteBytes(target + QStringLiteral("htmldataA.txt"), victim));

    ASSERT_TRUE(StartTransfer(kOlder)) << kohaul.errors().toStdString();
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("VX722A.ini")));
    ASSERT_TRUE(QFile::rename(dir + QStringLiteral("html"), dir + QStringLiteral("html.moved")));
    ASSERT_TRUE(QFile::link(target, dir + QStringLiteral("html")));
    ASSERT_TRUE(kohaul.finish(60000)) << kohaul.errors().toStdString();
    EXPECT_TRUE(Log().contains(QStringLiteral("The Last Unload Time could not be Saved")))
        << Log().toStdString();
    EXPECT_EQ(ReadBytes(target + QStringLiteral("htmldataA.txt")), victim);
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("html.moved/htmldataA.txt")))
        << "the transfer's rows go again, in the folder it wrote them to";
    EXPECT_EQ(CsvTimes(dir), QList<QDateTime>()) << "no record is kept without its time";
}

// ---- The logger's folder replaced by a link while a run unloads into it: its database and
// its last-unload time are made and filled in the folder the run opened, never in the link's
// target (here another logger's folder of the same model, whose time would be overwritten).

TEST_F(OwnFiles, TheDatabaseAndTheLastUnloadTimeStayInTheFolderTheRunOpened) {
    TcpLogger logger(ScenarioOf(kOlder, 1200, 40, true));
    Settings(LoggerRecord(logger, kOlder, false, true));
    const QString dir = folder(kOlder);
    const QString moved = base() + QStringLiteral("moved/");
    const QString target = home.root() + QStringLiteral("/target/");
    ASSERT_TRUE(QDir().mkpath(target));
    const QByteArray othersTime = "19/08/2026 17:41:07\r\n";
    ASSERT_NO_FATAL_FAILURE(WriteBytes(target + QStringLiteral("VX722A.ini"), othersTime));
    ASSERT_TRUE(StartTransfer(kOlder)) << kohaul.errors().toStdString();
    ASSERT_TRUE(QFile::rename(dir.chopped(1), moved.chopped(1)));
    ASSERT_TRUE(QFile::link(target, dir.chopped(1)));
    ASSERT_TRUE(kohaul.finish(60000)) << kohaul.errors().toStdString();

    EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("VX722A.ini")})
        << Log().toStdString();
    EXPECT_EQ(ReadBytes(target + QStringLiteral("VX722A.ini")), othersTime);
    const QString database = moved + kOlder.description + QStringLiteral(".mdb");
    ASSERT_TRUE(QFileInfo::exists(database)) << Log().toStdString();
    const QString rows = peers::Sqlite3(database, QStringLiteral("SELECT count(*) FROM \"Schedule A\""));
    EXPECT_EQ(rows.trimmed(), QString::number(CsvTimes(moved).size()));
    // The next unload asks from the second after the last record kept, in the folder that
    // holds it.
    const QList<QDateTime> kept = CsvTimes(moved);
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_EQ(ReadBytes(moved + QStringLiteral("VX722A.ini")).left(19),
              kept.last().addSecs(1).toString(QStringLiteral("HH:mm:ss,dd/MM/yyyy")).toLatin1());
}

// ---- The logger's folder (or its html folder) renamed away while a transfer runs, and an
// empty folder or a link to another logger's folder put in its place: every file of the run
// (stream, data files, database, page and its work files, last-unload time) stays in the
// folder the run opened, every record ends up there once, and what now has the folder's
// name, or the link's target, gets nothing.

// The names of a folder's entries and the bytes of its files, to tell it was not touched.
QStringList Contents(const QString& folder) {
    QStringList contents;
    for (const QFileInfo& entry : QDir(folder).entryInfoList(
             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
        contents << entry.fileName() + QLatin1Char('=') + QString::fromLatin1(ReadBytes(entry.filePath()));
    return contents;
}

TEST_F(OwnFiles, EveryFileOfARunStaysInTheFolderItOpened) {
    enum class Swap { Folder, FolderByLink, Html };
    struct Case {
        const char* what;
        const Series& series;
        Swap swap;
    };
    const Case cases[] = {
        {"job-based: an empty folder in the logger folder's place", kJobBased, Swap::Folder},
        {"job-based: a link to another logger's folder in its place", kJobBased, Swap::FolderByLink},
        {"job-based: html/ a link to another folder", kJobBased, Swap::Html},
        {"older series: html/ a link to another folder", kOlder, Swap::Html},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(base()).removeRecursively();
        const QString other = home.root() + QStringLiteral("/other/");
        QDir(other).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(other));
        // Another logger's folder: its own time, data and page.
        ASSERT_NO_FATAL_FAILURE(
            WriteBytes(other + QStringLiteral("VX422A-RIVER.ini"), "2026/01/09,08:15:07,0.000000\r\n"));
        ASSERT_NO_FATAL_FAILURE(
            WriteBytes(other + QStringLiteral("09012026081507A.csv"), "Date,Time,uSec,Temp (degC)\r\n"));
        ASSERT_NO_FATAL_FAILURE(
            WriteBytes(other + QStringLiteral("A.htm"), "<html>the other page</html>\r\n"));
        const QStringList otherBefore = Contents(other);

        TcpLogger logger(ScenarioOf(c.series, 300, 0, true));
        Settings(LoggerRecord(logger, c.series, true, true));
        const QString dir = folder(c.series);
        ASSERT_TRUE(StartTransfer(c.series)) << kohaul.errors().toStdString();
        QString kept = dir;
        QString html = dir + QStringLiteral("html/");
        if (c.swap == Swap::Html) {
            html = dir + QStringLiteral("html.moved/");
            ASSERT_TRUE(QFile::rename(dir + QStringLiteral("html"), html.chopped(1)));
            ASSERT_TRUE(QFile::link(other.chopped(1), dir + QStringLiteral("html")));
        } else {
            kept = base() + QStringLiteral("moved/");
            html = kept + QStringLiteral("html/");
            ASSERT_TRUE(QFile::rename(dir.chopped(1), kept.chopped(1)));
            const bool swapped =
                c.swap == Swap::Folder ? QDir().mkpath(dir) : QFile::link(other.chopped(1), dir.chopped(1));
            ASSERT_TRUE(swapped);
        }
        ASSERT_TRUE(kohaul.finish(60000)) << kohaul.errors().toStdString();
        EXPECT_EQ(kohaul.exitCode(), 0) << Log().toStdString();

        const QList<QDateTime> handed = HandedOut(logger, c.series);
        ASSERT_EQ(handed.size(), 300);
        EXPECT_TRUE(CsvTimes(kept) == handed) << "data files: " << Joined(CsvTimes(kept)).toStdString();
        const QString database = kept + c.series.description + QStringLiteral(".mdb");
        EXPECT_EQ(peers::Sqlite3(database, QStringLiteral("SELECT count(*) FROM \"Schedule A\"")).trimmed(),
                  QStringLiteral("300"))
            << Log().toStdString();
        // The page shows the last rows, the latest record among them.
        const QString last = handed.last().toString(c.series.job.isEmpty() ? QStringLiteral("dd/MM/yyyy")
                                                                           : QStringLiteral("yyyy/MM/dd")) +
                             QStringLiteral("</td><td>") + handed.last().toString(QStringLiteral("HH:mm:ss"));
        EXPECT_TRUE(ReadBytes(html + QStringLiteral("A.htm")).contains(last.toLatin1()))
            << last.toStdString();
        EXPECT_FALSE(QFileInfo::exists(html + QStringLiteral("htmldataA.txt")));
        EXPECT_TRUE(FilesIn(kept, QStringLiteral("kohaul-stream.tmp")).isEmpty());
        EXPECT_TRUE(FilesIn(kept, QStringLiteral("transfer*")).isEmpty());
        EXPECT_TRUE(FilesIn(kept, QStringLiteral("kohaul-folder.lock")).isEmpty()) << "no lock left behind";
        EXPECT_EQ(Contents(other), otherBefore) << "the link's target gets nothing";
        if (c.swap == Swap::Folder) {
            EXPECT_EQ(Contents(dir), QStringList()) << "the folder now of that name gets nothing";
        }
    }
}

// ---- A file of the logger's folder that cannot be written, as anything but a plain file
// stands at its name (the page, the transfer's note): the logger's data could not be written,
// the log names the file, and the run ends with code 1 and says it is incomplete.

TEST_F(OwnFiles, AFileThatCannotBeWrittenEndsTheRunWithCodeOne) {
    enum class Put { Link, Pipe, Folder };
    struct Case {
        const char* what;
        const char* name;
        Put put;
    };
    const Case cases[] = {
        {"the page a link", "html/A.htm", Put::Link},        {"the page a pipe", "html/A.htm", Put::Pipe},
        {"the page a folder", "html/A.htm", Put::Folder},    {"the note a pipe", "transferA.txt", Put::Pipe},
        {"the note a folder", "transferA.txt", Put::Folder},
    };
    const QString outside = home.root() + QStringLiteral("/outside.htm");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(base()).removeRecursively();
        ASSERT_NO_FATAL_FAILURE(WriteBytes(outside, "a user's own page\r\n"));
        TcpLogger logger(ScenarioOf(kOlder, 23, 0));
        Settings(LoggerRecord(logger, kOlder, true));
        const QString dir = folder(kOlder);
        const QString path = dir + QLatin1String(c.name);
        ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("html")));
        bool put = false;
        if (c.put == Put::Link)
            put = QFile::link(outside, path);
        else if (c.put == Put::Pipe)
            put = ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
        else
            put = QDir().mkpath(path);
        ASSERT_TRUE(put) << path.toStdString();

        ASSERT_TRUE(Unload()) << "no hang; " << kohaul.errors().toStdString();
        EXPECT_EQ(kohaul.exitCode(), 1) << Log().toStdString();
        const QStringList log = messages();
        EXPECT_FALSE(log.filter(path).isEmpty()) << Log().toStdString();
        EXPECT_EQ(log.value(log.size() - 1), QStringLiteral("Unload incomplete"));
        EXPECT_EQ(ReadBytes(outside), QByteArray("a user's own page\r\n"));
    }
}

// ---- The new file of a file the run replaces whole (a last-unload time, a note, the folder's
// mark, the lost-record report; a page or its window in html/) that a killed run left before
// it took its name goes with the next run; a user's own hidden files (whatever their names
// look like, the shape of a new file beside a file the run does not replace there included),
// and a link of that shape, stay as they are.

TEST_F(OwnFiles, NewFilesAKilledRunLeftGoWithTheNextRun) {
    TcpLogger logger(ScenarioOf(kOlder, 61, 7));
    Settings(LoggerRecord(logger, kOlder));
    ASSERT_TRUE(Unload()) << kohaul.errors().toStdString();
    const QString dir = folder(kOlder);
    const QString outside = home.root() + QStringLiteral("/outside.txt");
    ASSERT_NO_FATAL_FAILURE(WriteBytes(outside, "a user's own\r\n"));
    const QStringList left{QStringLiteral(".VX722A.ini.kohaul-new-1f2e3d4c"),
                           QStringLiteral(".filenameA.txt.kohaul-new-0a1b2c3d"),
                           QStringLiteral(".transferX.txt.kohaul-new-5e6f7a8b"),
                           QStringLiteral(".kohaul-owner.txt.kohaul-new-0badc0de"),
                           QStringLiteral(".LostVX422CSV.txt.kohaul-new-12ab34cd"),
                           QStringLiteral("html/.A.htm.kohaul-new-9f8e7d6c"),
                           QStringLiteral("html/.htmlwindowA.txt.kohaul-new-00ff00ff")};
    const QStringList users{QStringLiteral(".profile"),
                            QStringLiteral(".notes.ini.abc"),
                            QStringLiteral("notes.ini.abcdef"),
                            QStringLiteral(".plan.csv.x1y2z3"),
                            QStringLiteral(".notes.txt.backup"),
                            QStringLiteral(".site.ini.2024v1"),
                            QStringLiteral(".VX722A.ini.mynote"),
                            QStringLiteral(".VX722A.ini.Ab3xQ9"),
                            QStringLiteral(".filenameA.txt.0a1b2c3d"),
                            QStringLiteral(".VX722A.ini.kohaul-new-1F2E3D4C"),
                            QStringLiteral(".VX722A.ini.kohaul-new-1f2e3d4c5"),
                            QStringLiteral(".notes.txt.kohaul-new-12345678"),
                            QStringLiteral(".VX722K.ini.kohaul-new-1f2e3d4c"),
                            QStringLiteral(".A.htm.kohaul-new-9f8e7d6c"),
                            QStringLiteral("html/.notes.txt.kohaul-new-12345678"),
                            QStringLiteral("html/.VX722A.ini.kohaul-new-1f2e3d4c")};
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("html")));
    for (const QString& name : left + users)
        ASSERT_NO_FATAL_FAILURE(WriteBytes(dir + name, "08:15:07,11/02/2026\r\n"));
    ASSERT_TRUE(QFile::link(outside, dir + QStringLiteral(".VX722A.ini.kohaul-new-9a8b7c6d")));

    ASSERT_TRUE(Unload()) << kohaul.errors().toStdString();
    for (const QString& name : left)
        EXPECT_FALSE(QFileInfo::exists(dir + name)) << name.toStdString();
    for (const QString& name : users + QStringList{QStringLiteral(".VX722A.ini.kohaul-new-9a8b7c6d")})
        EXPECT_TRUE(QFileInfo(dir + name).isFile()) << name.toStdString();
    EXPECT_EQ(ReadBytes(outside), QByteArray("a user's own\r\n"));
    EXPECT_EQ(kohaul.exitCode(), 0) << Log().toStdString();
}

// ---- A work file of another user in the logger's folder (set aside by a store, or the
// work file itself): its rows are never stored into the user's database; it is named in
// the log and left where it is.

TEST_F(OwnFiles, AnotherUsersWorkFileIsNeverStored) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root (the root stage runs it)";
    struct Case {
        const char* name;
    };
    const Case cases[] = {{"temp0.storing"}, {"temp0"}};
    const QByteArray planted =
        "Date,Time,Temp (degC),Humidity "
        "(%RH)\r\n17/11/2025,06:05:00,99.5,12.5\r\n17/11/2025,06:35:00,98.25,13\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(base()).removeRecursively();
        TcpLogger logger(ScenarioOf(kOlder, 61, 7));
        Settings(LoggerRecord(logger, kOlder, false, true));
        ASSERT_TRUE(Unload()) << kohaul.errors().toStdString();
        const QString dir = folder(kOlder);
        const QString file = dir + QLatin1String(c.name);
        ASSERT_NO_FATAL_FAILURE(WriteBytes(file, planted));
        ASSERT_EQ(::chown(QFile::encodeName(file).constData(), 4242, 4242), 0);

        ASSERT_TRUE(Unload()) << kohaul.errors().toStdString();
        const QString database = dir + kOlder.description + QStringLiteral(".mdb");
        EXPECT_EQ(peers::Sqlite3(database, QStringLiteral("SELECT count(*) FROM \"Schedule A\" WHERE "
                                                          "\"Date\" LIKE '2025%'"))
                      .trimmed(),
                  QStringLiteral("0"));
        EXPECT_EQ(ReadBytes(file), planted) << "left where it is";
        EXPECT_EQ(QFileInfo(file).ownerId(), 4242u);
        EXPECT_TRUE(Log().contains(file)) << Log().toStdString();
    }
}

// ---- Another user's file at the name of the logger's database, or of the engine's journal
// or write-ahead log beside it: a database that takes the user's rows; a journal or log
// made from a copy of the user's database with a row of that user's, which would be rolled
// into it. Nothing is written to or read from it: it is named in the log, stays as it was,
// the rows wait (code 4), and once it is gone every row is stored once.

TEST_F(OwnFiles, AnotherUsersDatabaseOrItsJournalIsNeverUsed) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root (the root stage runs it)";
    enum class Planted { Database, Journal, Log };
    struct Case {
        const char* what;
        Planted planted;
        const char* suffix;
    };
    const Case cases[] = {
        {"another user's database", Planted::Database, ""},
        {"another user's hot journal", Planted::Journal, "-journal"},
        {"another user's write-ahead log", Planted::Log, "-wal"},
    };
    const QString theirRow =
        QStringLiteral("INSERT INTO \"Schedule A\" VALUES ('2025-11-17', '06:05:00', 99.5, 12.5);\n");
    const QString made = home.root() + QStringLiteral("/made");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(base()).removeRecursively();
        QFile::remove(home.file(QStringLiteral("kohaul.log")));
        TcpLogger logger(ScenarioOf(kOlder, 61, 7));
        Settings(LoggerRecord(logger, kOlder, false, true));
        const QString dir = folder(kOlder);
        const QString database = dir + kOlder.description + QStringLiteral(".mdb");
        const QString file = database + QLatin1String(c.suffix);
        // Theirs is made from a copy of the user's database, in a folder of its own.
        QDir(made).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(made));
        const QString copy = made + QStringLiteral("/copy.mdb");
        if (c.planted == Planted::Database) {
            ASSERT_TRUE(QDir().mkpath(dir));
            peers::Sqlite3(copy, QStringLiteral("CREATE TABLE kept(x); INSERT INTO kept VALUES (4);"));
            ASSERT_TRUE(QFile::rename(copy, file));
        } else {
            ASSERT_TRUE(Unload()) << kohaul.errors().toStdString();
            ASSERT_TRUE(QFile::copy(database, copy));
            // A journal holds the pages as they were before a change: theirs is taken in the
            // middle of a change that deletes their row. A log holds the pages after one.
            const QString script =
                c.planted == Planted::Journal
                    ? theirRow + QStringLiteral(
                                     "PRAGMA synchronous = OFF;\nBEGIN;\n"
                                     "DELETE FROM \"Schedule A\" WHERE Date LIKE '2025%';\n"
                                     ".shell cp %1-journal %2\nROLLBACK;\n")
                                     .arg(copy, made + QStringLiteral("/planted"))
                    : QStringLiteral("PRAGMA journal_mode = WAL;\n") + theirRow +
                          QStringLiteral(".shell cp %1-wal %2\n")
                              .arg(copy, made + QStringLiteral("/planted"));
            peers::Sqlite3Script(copy, script);
            ASSERT_TRUE(QFile::rename(made + QStringLiteral("/planted"), file));
        }
        ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                    QFileDevice::ReadOther | QFileDevice::WriteOther));
        ASSERT_EQ(::chown(QFile::encodeName(file).constData(), 4242, 4242), 0);
        const QByteArray theirs = ReadBytes(file);
        ASSERT_FALSE(theirs.isEmpty());
        const qint64 rowsBefore = c.planted == Planted::Database ? 0 : CsvTimes(dir).size();

        QFile::remove(home.file(QStringLiteral("kohaul.log")));
        ASSERT_TRUE(Unload()) << kohaul.errors().toStdString();
        EXPECT_EQ(kohaul.exitCode(), 4) << Log().toStdString();
        EXPECT_TRUE(Log().contains(file + QStringLiteral(": Not the user's own plain file, refused")))
            << Log().toStdString();
        const qint64 waiting = CsvTimes(dir).size() - rowsBefore;
        EXPECT_TRUE(Log().contains(QString::number(waiting) +
                                   QStringLiteral(" Rows of Schedule A wait for the Access Database in ") +
                                   dir + QStringLiteral("temp0")))
            << Log().toStdString();
        EXPECT_EQ(ReadBytes(file), theirs) << "left as it was";
        EXPECT_EQ(QFileInfo(file).ownerId(), 4242u);
        if (c.planted != Planted::Database) {
            // Looked at without the file beside it, which the tool would use.
            const bool beside = QFileInfo::exists(file);
            if (beside) {
                ASSERT_TRUE(QFile::rename(file, made + QStringLiteral("/aside")));
            }
            EXPECT_EQ(
                peers::Sqlite3(database,
                               QStringLiteral("SELECT count(*) FROM \"Schedule A\" WHERE Date LIKE '2025%'")),
                QStringLiteral("0"))
                << "none of theirs";
            EXPECT_EQ(peers::Sqlite3(database, QStringLiteral("SELECT count(*) FROM \"Schedule A\"")),
                      QString::number(rowsBefore))
                << "nothing of this unload";
            if (beside) {
                ASSERT_TRUE(QFile::rename(made + QStringLiteral("/aside"), file));
            }
        }

        // The user deletes it, as the log says: every row once.
        QFile::remove(file);
        QFile::remove(home.file(QStringLiteral("kohaul.log")));
        ASSERT_TRUE(Unload()) << kohaul.errors().toStdString();
        EXPECT_EQ(kohaul.exitCode(), 0) << Log().toStdString();
        const QString rows = QString::number(CsvTimes(dir).size());
        EXPECT_EQ(peers::Sqlite3(database, QStringLiteral("SELECT count(*) FROM \"Schedule A\"")), rows);
        EXPECT_EQ(
            peers::Sqlite3(database, QStringLiteral("SELECT count(DISTINCT Date || Time) FROM \"Schedule A\" "
                                                    "WHERE Date NOT LIKE '2025%'")),
            rows);
    }
}

// ---- The database work files earlier versions left in a save folder every logger shares
// (temp0 to temp11): the user's own plain files go, another user's file (a shared,
// group-writable save folder) and a link stay as they are.

TEST_F(OwnFiles, OnlyTheUsersOwnWorkFilesOfEarlierVersionsGo) {
    TcpLogger logger(ScenarioOf(kOlder, 40, 3));
    const QString save = home.root() + QStringLiteral("/shared/");
    ASSERT_TRUE(QDir().mkpath(save));
    Settings(LoggerRecord(logger, kOlder).set(71, save));
    const QByteArray rows = "Date,Time,Temp (degC)\r\n11/02/2026,08:15:07,6.75\r\n";
    const QString outside = home.root() + QStringLiteral("/outside.csv");
    ASSERT_NO_FATAL_FAILURE(WriteBytes(save + QStringLiteral("temp1"), rows));
    ASSERT_NO_FATAL_FAILURE(WriteBytes(outside, rows));
    ASSERT_TRUE(QFile::link(outside, save + QStringLiteral("temp2")));
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_NO_FATAL_FAILURE(WriteBytes(save + QStringLiteral("temp3"), rows));
        ASSERT_EQ(::chown(QFile::encodeName(save + QStringLiteral("temp3")).constData(), 4242, 4242), 0);
    } else {
        std::printf(
            "another user's work file: left out, as giving a file to another user needs root (the "
            "root stage runs it)\n");
    }

    ASSERT_TRUE(Unload()) << kohaul.errors().toStdString();
    EXPECT_EQ(kohaul.exitCode(), 0) << Log().toStdString();
    EXPECT_FALSE(QFileInfo::exists(save + QStringLiteral("temp1"))) << "the user's own goes";
    EXPECT_TRUE(QFileInfo(save + QStringLiteral("temp2")).isSymLink()) << "a link stays";
    EXPECT_EQ(ReadBytes(outside), rows);
    if (root) {
        EXPECT_EQ(ReadBytes(save + QStringLiteral("temp3")), rows) << "another user's stays";
        EXPECT_EQ(QFileInfo(save + QStringLiteral("temp3")).ownerId(), 4242u);
    }
    EXPECT_FALSE(FilesIn(save + kOlder.description, QStringLiteral("*A.csv")).isEmpty());
}

// ---- "UnloadAll" in the install folder, where a logger without a save folder writes: a link
// or a folder there of another user (in a shared install folder) is not used, and the logger
// fails with code 1, the log saying why; a link of the user's own, made on purpose, is used.

TEST_F(OwnFiles, UnloadAllOfAnotherUserIsNotUsed) {
    struct Case {
        const char* what;
        bool link;       // a link to a folder elsewhere, else a folder
        bool otherUser;  // of another user, else of the user's own
    };
    const Case cases[] = {
        {"another user's link", true, true},
        {"another user's folder", false, true},
        {"the user's own link", true, false},
    };
    const QString unloadAll = home.appPath() + QStringLiteral("UnloadAll");
    const QString elsewhere = home.root() + QStringLiteral("/elsewhere/");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.otherUser && ::geteuid() != 0) {
            std::printf(
                "%s: left out, as giving a file to another user needs root (the root stage runs it)\n",
                c.what);
            continue;
        }
        QFile::remove(unloadAll);
        QDir(unloadAll).removeRecursively();
        QDir(elsewhere).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        QFile::remove(home.file(QStringLiteral("kohaul.log")));
        TcpLogger logger(ScenarioOf(kOlder, 40, 3));
        Settings(LoggerRecord(logger, kOlder));
        if (c.link) {
            ASSERT_TRUE(QFile::link(elsewhere.chopped(1), unloadAll));
        } else {
            ASSERT_TRUE(QDir().mkpath(unloadAll));
            ASSERT_TRUE(QFile::setPermissions(
                unloadAll, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                               QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                               QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther));
        }
        if (c.otherUser) {
            ASSERT_EQ(::lchown(QFile::encodeName(unloadAll).constData(), 4242, 4242), 0);
        }

        ASSERT_TRUE(Unload()) << kohaul.errors().toStdString();
        const QString written = (c.link ? elsewhere : unloadAll + QLatin1Char('/')) + kOlder.description;
        if (c.otherUser) {
            EXPECT_EQ(kohaul.exitCode(), 1) << Log().toStdString();
            EXPECT_TRUE(
                Log().contains(QStringLiteral("The Output Folder cannot be Written : ") + unloadAll +
                               (c.link ? QStringLiteral("/ (a Symbolic Link that is not the User's own")
                                       : QStringLiteral("/ (a Folder that is not the User's own"))))
                << Log().toStdString();
            EXPECT_FALSE(QFileInfo::exists(written)) << "nothing made there";
        } else {
            EXPECT_EQ(kohaul.exitCode(), 0) << Log().toStdString();
            EXPECT_FALSE(FilesIn(written, QStringLiteral("*A.csv")).isEmpty()) << Log().toStdString();
        }
    }
    QFile::remove(unloadAll);
    QDir(unloadAll).removeRecursively();
}

}  // namespace
