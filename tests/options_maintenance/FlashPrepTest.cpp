// The flash button's preparation: the cleaning of the program, the size check, and the
// converter chain (imgbuild, objcopy, srecalign) run for real in the chain's work folder
// against a simulated logger reached over TCP.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "library/modAppPath.h"
#include "library/modEthernet.h"
#include "library/modIdentify.h"
#include "library/modLanguage.h"
#include "library/modOptions.h"
#include "library/modVeloMinerSettings.h"
#include "options/loggers/frmVeloMiners.h"
#include "options/maintenance/modConnect.h"
#include "options/maintenance/modLoad.h"
#include "options/maintenance/modLoadFlashParts.h"
#include "platform/SmallFile.h"
#include "tests/common/ProgramRun.h"
#include "tests/library/DialogueTestSupport.h"
#include "tests/sim/TcpTransport.h"

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

using dialoguetest::DialogueTest;
namespace vm = modVeloMinerSettings;
namespace dlg = platform::Dialogs;

const QString kToolsDir = QFileInfo(testenv::ProgramPath(QStringLiteral("imgbuild"))).path();

const QString kM2 = QStringLiteral(
    "Series 3 veloMiners can only have a program in flash that is less then 4090 bytes in size.     \r"
    "The size of %1 is larger than 4090 characters.     ");
const QString kM3 = QStringLiteral("There was an error converting the file to a binary image.     ");
const QString kM4 =
    QStringLiteral("There was an error converting the binary image file to an S Record file.     ");
const QString kM5 = QStringLiteral("There was an error converting the S Record file into fixed format.     ");

class FlashPrep : public DialogueTest {
protected:
    void SetUp() override {
        DialogueTest::SetUp();
        modAppPath::SetAppPath(home.appPath());
        modOptions::ShowLoadMessages = true;
        // The chooser gets the program, every question is answered No: the preparation is
        // what is tested here, not the download that follows it.
        responder.onBox = [this](const dlg::Box& box) -> std::optional<dlg::Answer> {
            if (box.kind == dlg::Kind::OpenFile) {
                EXPECT_TRUE(modLoad::FlashMode) << "the chooser is titled for flash";
                return chosen.isEmpty() ? dlg::Answer{dlg::vbCancel, {}, true}
                                        : dlg::Answer{dlg::vbOK, chosen, false};
            }
            if (box.buttons() == dlg::vbYesNo) return dlg::Answer{dlg::vbNo, {}, false};
            return std::nullopt;
        };
    }

    // The program the user chooses, written into a folder of its own.
    void choose(const QByteArray& bytes) {
        QDir().mkpath(home.root() + QStringLiteral("/programs"));
        chosen = home.root() + QStringLiteral("/programs/pump.cmd");
        QFile file(chosen);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        modLoad::ProgramFile = chosen;
        modLoad::ProgramFileTitle = chosen;
    }

    // The work file of that name in the chain's work folder (made with the folder when missing).
    static QString workFile(const QString& name) { return modLoad::FlashWorkFolder().path() + name; }
    static void writeWorkFile(const QString& name, const QByteArray& bytes) {
        ASSERT_EQ(modLoad::WriteWorkFile(modLoad::FlashWorkFolder(), name, bytes), QString());
    }
    static QByteArray readWorkFile(const QString& name) {
        return modLoad::ReadWorkFile(modLoad::FlashWorkFolder(), name, nullptr).value_or(QByteArray());
    }
    static bool workFileStands(const QString& name) {
        return modLoad::FlashWorkFolder().entry(name).kind != platform::FolderEntry::Kind::None;
    }

    // Cleans `bytes` as the work file "temp"; the cleaned file, or nullopt when it failed.
    std::optional<QByteArray> clean(const QByteArray& bytes) {
        writeWorkFile(QStringLiteral("temp"), bytes);
        if (!modLoad::CleanProgramFile()) return std::nullopt;
        return readWorkFile(QStringLiteral("temp"));
    }

    // The real converters in the install folder, where they are looked for first: copies of
    // the user's own that only the user may change.
    void installTools() {
        for (const char* name : {"imgbuild", "srecalign"}) {
            const QString copy = home.file(QLatin1String(name));
            ASSERT_TRUE(QFile::copy(kToolsDir + QLatin1Char('/') + QLatin1String(name), copy));
            ASSERT_TRUE(QFile(copy).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                   QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                   QFileDevice::ExeOther));
        }
    }
    // A converter of that name in the install folder that runs the shell text.
    void fakeTool(const QString& name, const QByteArray& script) {
        QFile::remove(home.file(name));
        home.writeFile(name, script);
        QFile(home.file(name))
            .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // A logger of the model behind a TCP port, configured in slot 1.
    sim::LoggerSim& startLogger(const QString& model) {
        logger_ = std::make_unique<sim::LoggerSim>(sim::Scenario::forModel(model));
        tcp_ = std::make_unique<sim::TcpTransport>(logger_.get());
        EXPECT_TRUE(tcp_->listen());
        vm::Model[1] = model;
        vm::PortOrAddress[1] = QStringLiteral("127.0.0.1:") + QString::number(tcp_->port());
        vm::IpAddress[1] = QStringLiteral("127.0.0.1");
        vm::IpPort[1] = QString::number(tcp_->port());
        vm::CurrentVeloMiner = 1;
        return *logger_;
    }
    void TearDown() override {
        modEthernet::CloseEthernet();
        tcp_.reset();
        logger_.reset();
        DialogueTest::TearDown();
    }

    // The texts of the critical boxes, each checked for the flash title.
    QStringList errorBoxes() const {
        QStringList texts;
        for (const auto& box : responder.boxes()) {
            if (box.icon() != dlg::vbCritical) continue;
            EXPECT_EQ(box.title, QStringLiteral(" KoHaul"));
            texts << box.text;
        }
        return texts;
    }

    QString chosen;

private:
    std::unique_ptr<sim::LoggerSim> logger_;
    std::unique_ptr<sim::TcpTransport> tcp_;
};

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ---- Reading back the S-records ----

struct SRecord {
    char type = 0;
    quint32 address = 0;
    QByteArray data;
};

// One record, its length and checksum checked; nullopt when it is not sound.
std::optional<SRecord> ParseRecord(const QByteArray& line) {
    if (line.size() < 4 || line[0] != 'S') return std::nullopt;
    const QByteArray bytes = QByteArray::fromHex(line.mid(2));
    if (bytes.size() * 2 != line.size() - 2 || bytes.size() != static_cast<uchar>(bytes[0]) + 1)
        return std::nullopt;
    int sum = 0;
    for (char b : bytes)
        sum += static_cast<uchar>(b);
    if ((sum & 0xFF) != 0xFF) return std::nullopt;
    SRecord record{line[1], 0, {}};
    const int addressBytes = record.type == '2' || record.type == '8' ? 3 : 2;
    for (int i = 1; i <= addressBytes; ++i)
        record.address = (record.address << 8) | static_cast<uchar>(bytes[i]);
    record.data = bytes.mid(1 + addressBytes, bytes.size() - 2 - addressBytes);
    return record;
}

// ---- Cleaning ----

TEST_F(FlashPrep, CleaningKeepsTheLoggersCharactersAndCountsThemUntrimmed) {
    struct Case {
        const char* line;
        const char* kept;  // nullptr: the line is dropped
        int count;
    };
    const Case cases[] = {
        {"", nullptr, 0},
        {"RESET", nullptr, 0},
        {"   RESET ALL JOBS", nullptr, 0},
        {"\\ a comment", nullptr, 0},
        {"  D=\\DATA", nullptr, 0},
        {"T=\\TIME", nullptr, 0},
        {"reset", nullptr, 0},  // not dropped as RESET, but none of its letters is kept
        {"d=\\x", "=", 1},
        {"1V 'comment", "1V", 3},
        {"P1 \"Pump's on\" 'not a comment", "P1 \"Pump's on\" 'not a comment", 29},
        {"/r/e/m/z DIRJOBS", "/r/e/m/z DIRJOBS", 16},
        {"/Abc", "/A", 2},
        {"ab/cd", "/c", 2},
        {"   ", "", 3},
        {"\tP1\t", "\tP1\t", 4},
        {"  12SC ", "12SC", 7},
        {"P1 ~ @ & ! ?;_", "P1", 7},
        {"()[]{}=-+*^:<>%/$,#.", "()[]{}=-+*^:<>%/$,#.", 20},
        {"  rESET", "ESET", 6},
        // dropped characters inside a RESET do not let it through
        {"RE_SET", nullptr, 0},
        {"  \xbfRE?SET ALL", nullptr, 0},
        {"R\x01"
         "ESET",
         nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        modLoad::ProgramFile = QStringLiteral("/somewhere/chosen.cmd");
        for (const QByteArray& end : {QByteArray("\r\n"), QByteArray("\n"), QByteArray("\r")}) {
            const auto cleaned = clean(QByteArray(c.line) + end);
            ASSERT_TRUE(cleaned);
            EXPECT_EQ(*cleaned, c.kept ? QByteArray(c.kept) + "\r\n" : QByteArray());
            EXPECT_EQ(modLoad::FlashCharCount, c.count);
            EXPECT_EQ(modLoad::ProgramFile, QStringLiteral("temp"));
            EXPECT_FALSE(workFileStands(QStringLiteral("cleantemp")));
        }
    }
    // A whole file: the lines in order, a last line without an end included, counts added.
    EXPECT_EQ(clean("RESET\r\n1V 'c\r\n\r\nab/cd\nP1"), QByteArray("1V\r\n/c\r\nP1\r\n"));
    EXPECT_EQ(modLoad::FlashCharCount, 3 + 2 + 2);
    // A lone CR ends a line too, as in a program sent to memory: the lines stay apart.
    EXPECT_EQ(clean("1V\r2V\r4V\r"), QByteArray("1V\r\n2V\r\n4V\r\n"));
    EXPECT_EQ(modLoad::FlashCharCount, 6);
    EXPECT_EQ(clean("RESET\r1V 'c\r\r\nab/cd\rP1"), QByteArray("1V\r\n/c\r\nP1\r\n"));
    EXPECT_EQ(modLoad::FlashCharCount, 3 + 2 + 2);
    EXPECT_TRUE(responder.boxes().empty());
}

// A TMPDIR that names no folder there is said so: the work folder is made nowhere else (Qt
// gives such a temporary folder as empty, which would be the current one).
TEST_F(FlashPrep, ATemporaryFolderThatIsNotThereIsSaid) {
    modLoad::ReleaseFlashWorkFolder();
    const QString missing = home.root() + QStringLiteral("/no-such-tmp");
    QString error;
    bool made = false;
    {
        // An earlier test may have left the current folder in a home since removed: the guard
        // puts back whatever was current, without asking it to be there.
        testenv::CurrentFolder inApp(home.appPath());
        ASSERT_EQ(QDir::currentPath(), QDir(home.appPath()).canonicalPath());
        const QByteArray given = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(missing));
        made = modLoad::FlashWorkFolder(&error).isOpen();
        qputenv("TMPDIR", given);
    }
    EXPECT_FALSE(made);
    EXPECT_EQ(error,
              QStringLiteral("A work folder of yours alone could not be made: the temporary folder TMPDIR "
                             "names, ") +
                  missing + QStringLiteral(", is no folder that is there."));
    EXPECT_EQ(
        QDir(home.appPath()).entryList({QStringLiteral("kohaul-work-*")}, QDir::AllEntries | QDir::Hidden),
        QStringList());
}

TEST_F(FlashPrep, ACleaningThatCannotWriteIsReportedAndKeepsTheChosenFile) {
    modLoad::ProgramFile = QStringLiteral("/somewhere/chosen.cmd");
    writeWorkFile(QStringLiteral("temp"), QByteArray(20, 'P') + "\r\n" + QByteArray(100, 'Q') + "\r\n");
    {
        testenv::FileSizeLimit full(64);
        EXPECT_FALSE(modLoad::CleanProgramFile());
    }
    EXPECT_EQ(modLoad::ProgramFile, QStringLiteral("/somewhere/chosen.cmd"));
    EXPECT_FALSE(workFileStands(QStringLiteral("cleantemp")));
    const QStringList boxes = errorBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("There was an error cleaning the file.     \r\r") +
                                    workFile(QStringLiteral("cleantemp")) +
                                    QStringLiteral(" could not be written")))
        << boxes[0].toStdString();
}

// ---- Size check ----

TEST_F(FlashPrep, TheSizeCheckTakes4090CharactersOfAProgramOfAnySize) {
    struct Case {
        int characters;
        bool fits;
    };
    // 3000 twice: the count starts again with every cleaning. 40000 is past a 16-bit count.
    const Case cases[] = {{4090, true}, {4091, false}, {3000, true}, {3000, true}, {40000, false}};
    modLoad::ProgramFileTitle = QStringLiteral("/data/big.cmd");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.characters);
        responder.clear();
        QByteArray program;
        for (int left = c.characters; left > 0; left -= 50)
            program += QByteArray(std::min(left, 50), 'P') + "\r\n";
        ASSERT_TRUE(clean(program));
        EXPECT_EQ(modLoad::FlashCharCount, c.characters);
        EXPECT_EQ(modLoad::CheckFlashProgramSize(), c.fits);
        if (c.fits) {
            EXPECT_TRUE(responder.boxes().empty());
        } else {
            EXPECT_EQ(errorBoxes(), QStringList{kM2.arg(QStringLiteral("/data/big.cmd"))});
            EXPECT_EQ(statuses().last(), QStringLiteral("Program not Sent"));
        }
    }
}

TEST_F(FlashPrep, TheBoxesComeFromTheLanguageTable) {
    modLanguage::LanguageInUse = true;
    for (int entry : {351, 642, 643, 644, 645})
        modLanguage::SetLangText(entry, QStringLiteral("L%1").arg(entry));
    modLoad::ProgramFileTitle = QStringLiteral("/data/big.cmd");
    ASSERT_TRUE(clean(QByteArray(4091, 'P')));
    EXPECT_FALSE(modLoad::CheckFlashProgramSize());
    EXPECT_EQ(statuses().last(), QStringLiteral("L351"));
    // Each of the rest fails in its own way.
    writeWorkFile(QStringLiteral("temp"), QByteArray(100, 'P'));
    {
        testenv::FileSizeLimit full(16);
        EXPECT_FALSE(modLoad::CleanProgramFile());
    }
    writeWorkFile(QStringLiteral("temp"), "P1\r\n");
    fakeTool(QStringLiteral("imgbuild"), "#!/bin/sh\nexit 1\n");
    EXPECT_FALSE(modLoad::RunImageBuild());

    const QStringList boxes = errorBoxes();
    ASSERT_EQ(boxes.size(), 3);
    EXPECT_EQ(boxes[0], QStringLiteral("L643.     \rThe size of /data/big.cmd L644.     "));
    EXPECT_TRUE(boxes[1].startsWith(QStringLiteral("L642.     \r\r"))) << boxes[1].toStdString();
    EXPECT_EQ(boxes[2], QStringLiteral("L645.     \r\rimgbuild (") + home.file(QStringLiteral("imgbuild")) +
                            QStringLiteral(") ended with exit status 1."));
}

// ---- The chain ----

TEST_F(FlashPrep, TheChainTurnsTheProgramIntoFixedSRecordsOfItsCleanedLines) {
    installTools();
    const QByteArray program =
        "RESET\r\n; pump program 'v2\r\n1V 'volts\r\nP1 \"Pump's on\"\r\n"
        "/r/e/m/z DIRJOBS\r\n\r\n  12SC  \r\n";
    choose(program);
    // Files at the work files' names in the install folder (an older version's) are no work
    // files of the chain: never used, never changed.
    const QByteArray old = "S2140600004F4C44204F4C44204F4C44204F4C44204F4C4466\r\n";
    for (const char* name : {"temp", "cleantemp", "temp.bin", "temp.sre"})
        home.writeFile(QLatin1String(name), old);
    startLogger(QStringLiteral("VX722"));
    // At the question before the download the S-records are ready in the work folder.
    QString work;
    struct stat workStat {};
    QStringList workFiles;
    QByteArray sre;
    responder.onBox = [&](const dlg::Box& box) -> std::optional<dlg::Answer> {
        if (box.kind == dlg::Kind::OpenFile) return dlg::Answer{dlg::vbOK, chosen, false};
        if (box.buttons() != dlg::vbYesNo) return std::nullopt;
        work = modLoad::FlashWorkFolder().path();
        EXPECT_EQ(::stat(QFile::encodeName(work).constData(), &workStat), 0);
        workFiles = QDir(work).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        sre = readWorkFile(QStringLiteral("temp.sre"));
        return dlg::Answer{dlg::vbNo, {}, false};
    };

    modLoad::SendFlashProgram();

    EXPECT_TRUE(modConnect::VeloMinerConnected);
    EXPECT_TRUE(errorBoxes().isEmpty()) << errorBoxes().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(modLoad::FlashMode);
    EXPECT_EQ(modLoad::ProgramFile, QStringLiteral("temp"));
    // The comment line keeps its three blanks: an empty line.
    EXPECT_EQ(modLoad::FlashCharCount, 3 + 3 + 14 + 16 + 8);
    EXPECT_EQ(ReadAll(chosen), program) << "the chosen file is left as it was";
    for (const char* name : {"temp", "cleantemp", "temp.bin", "temp.sre"})
        EXPECT_EQ(home.readFile(QLatin1String(name)), old) << name;
    // The work folder: the user's alone, outside the install folder, gone with the chain.
    ASSERT_FALSE(work.isEmpty());
    EXPECT_FALSE(work.startsWith(home.appPath()));
    EXPECT_EQ(workStat.st_uid, ::geteuid());
    EXPECT_EQ(workStat.st_mode & 07777, 0700u);
    EXPECT_EQ(workFiles,
              (QStringList{QStringLiteral("temp"), QStringLiteral("temp.bin"), QStringLiteral("temp.sre")}));
    EXPECT_FALSE(QFileInfo::exists(work)) << "the work folder goes when the chain ends";

    // The S-records: a header, data records of 16 bytes from 0x60000 on without gaps, the
    // end record with the start address; every line in CR LF.
    ASSERT_TRUE(sre.endsWith("\r\n"));
    const QList<QByteArray> lines = sre.chopped(2).split('\n');
    QByteArray image;
    quint32 next = 0x60000;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].toStdString());
        ASSERT_TRUE(lines[i].endsWith('\r') || i == lines.size() - 1);
        const auto record = ParseRecord(lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i]);
        ASSERT_TRUE(record);
        const char wanted = i == 0 ? '0' : i == lines.size() - 1 ? '8' : '2';
        ASSERT_EQ(record->type, wanted);
        if (record->type == '2') {
            EXPECT_EQ(record->address, next);
            EXPECT_EQ(record->data.size(), 16);
            next += 16;
            image += record->data;
        }
        if (record->type == '8') {
            EXPECT_EQ(record->address, 0x60000u);
        }
    }

    // The image holds the cleaned program, line by line, with its length and checksum.
    ASSERT_GE(image.size(), 10);
    EXPECT_EQ(image.left(4), QByteArray("VMPI"));
    const int length = (static_cast<uchar>(image[4]) << 24) | (static_cast<uchar>(image[5]) << 16) |
                       (static_cast<uchar>(image[6]) << 8) | static_cast<uchar>(image[7]);
    const QByteArray text = image.mid(8, length);
    EXPECT_EQ(text.split('\n'),
              QByteArray("\r\n1V\r\nP1 \"Pump's on\"\r\n/r/e/m/z DIRJOBS\r\n12SC\r\n").split('\n'));
    int sum = 0;
    for (char c : text)
        sum = (sum + static_cast<uchar>(c)) & 0xFFFF;
    EXPECT_EQ((static_cast<uchar>(image[8 + length]) << 8) | static_cast<uchar>(image[9 + length]), sum);
    EXPECT_EQ(image.mid(10 + length), QByteArray(image.size() - 10 - length, '\xFF'));
}

// The whole chain with every question answered Yes: the logger's loader receives exactly
// the S-records the converters made, and the work files are gone afterwards.
TEST_F(FlashPrep, TheLoggerReceivesTheSRecordsOfTheChosenProgram) {
    installTools();
    choose("1V 'volts\r\nP1 \"Pump's on\"\r\n12SC\r\n");
    sim::LoggerSim& logger = startLogger(QStringLiteral("VX722"));
    QList<QByteArray> made;
    responder.onBox = [this, &made](const dlg::Box& box) -> std::optional<dlg::Answer> {
        if (box.kind == dlg::Kind::OpenFile) return dlg::Answer{dlg::vbOK, chosen, false};
        if (box.buttons() != dlg::vbYesNo) return std::nullopt;
        // The question before the download: the S-records are ready.
        const QByteArray sre = readWorkFile(QStringLiteral("temp.sre"));
        if (made.isEmpty() && !sre.isEmpty()) made = sre.trimmed().split('\n');
        return dlg::Answer{dlg::vbYes, {}, false};
    };

    modLoad::SendFlashProgram();

    ASSERT_GT(made.size(), 2);
    for (QByteArray& line : made)
        line = line.trimmed();
    EXPECT_EQ(logger.flash().srecords, made);
    EXPECT_EQ(logger.flash().erases, 1);
    EXPECT_EQ(logger.flash().resets, 1);
    EXPECT_EQ(QDir(home.appPath()).entryList({QStringLiteral("*temp*")}, QDir::AllEntries | QDir::Hidden),
              QStringList());
    ASSERT_FALSE(responder.boxes().empty());
    EXPECT_EQ(responder.boxes().back().icon(), dlg::vbInformation);
    EXPECT_TRUE(
        responder.boxes().back().text.startsWith(QStringLiteral("Program successfully sent to Flash")));
}

// A program whose lines end in a lone CR reaches the logger's flash as those lines, one by
// one, not run together into one.
TEST_F(FlashPrep, AProgramWithCarriageReturnLineEndsReachesTheFlashLineByLine) {
    installTools();
    choose("1V\r2V 'volts\r4V\r");
    sim::LoggerSim& logger = startLogger(QStringLiteral("VX722"));
    responder.onBox = [this](const dlg::Box& box) -> std::optional<dlg::Answer> {
        if (box.kind == dlg::Kind::OpenFile) return dlg::Answer{dlg::vbOK, chosen, false};
        if (box.buttons() == dlg::vbYesNo) return dlg::Answer{dlg::vbYes, {}, false};
        return std::nullopt;
    };

    modLoad::SendFlashProgram();

    QByteArray image;
    for (const QByteArray& line : logger.flash().srecords)
        if (const auto record = ParseRecord(line.trimmed()); record && record->type == '2')
            image += record->data;
    ASSERT_GE(image.size(), 8);
    const int length = (static_cast<uchar>(image[4]) << 24) | (static_cast<uchar>(image[5]) << 16) |
                       (static_cast<uchar>(image[6]) << 8) | static_cast<uchar>(image[7]);
    EXPECT_EQ(image.mid(8, length), QByteArray("1V\r\n2V\r\n4V\r\n"));
    EXPECT_EQ(logger.flash().erases, 1);
}

// A program without a program line would only erase the flash: refused, of either series,
// before the logger hears anything; one whose lines the cleaning leaves out entirely
// (older series), before the flash is touched.
TEST_F(FlashPrep, AProgramWithoutProgramLinesNeverReachesTheFlash) {
    struct Case {
        const char* model;
        QByteArray file;
        bool connected;  // refused only once the cleaning showed nothing is left
        QString note;
    };
    const Case cases[] = {
        {"VX722", "' pump station 7\r\n\r\n  ' RA4S later\r\n", false, QString()},
        {"VX422", "'job WEIR\r\t' BEGIN\"WEIR\"\r\r", false, QString()},
        {"VX722", "RESET\r\nreset 'x\r\n", true,
         QStringLiteral(" (for flash, comments, lower-case text and RESET lines are left out)")},
    };
    installTools();
    responder.onBox = [this](const dlg::Box& box) -> std::optional<dlg::Answer> {
        if (box.kind == dlg::Kind::OpenFile) return dlg::Answer{dlg::vbOK, chosen, false};
        if (box.buttons() == dlg::vbYesNo) return dlg::Answer{dlg::vbYes, {}, false};
        return std::nullopt;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        sim::LoggerSim& logger = startLogger(QLatin1String(c.model));
        choose(c.file);
        responder.clear();

        modLoad::SendFlashProgram();

        EXPECT_EQ(errorBoxes(),
                  QStringList{QStringLiteral("The file ") + chosen +
                              QStringLiteral(" holds no program lines") + c.note +
                              QStringLiteral(", so nothing was sent to the veloMiner: its program "
                                             "was left as it is.     ")});
        EXPECT_EQ(responder.boxes().size(), 2u) << "the chooser and the refusal";
        EXPECT_EQ(!logger.received().isEmpty(), c.connected);
        EXPECT_FALSE(logger.received().contains("BOOTSTRAP"));
        EXPECT_TRUE(logger.flash().jobFiles.isEmpty());
        EXPECT_EQ(logger.flash().erases, 0);
        modEthernet::CloseEthernet();
    }
}

TEST_F(FlashPrep, AConverterThatFailsIsNamedAndNothingIsSentToFlash) {
    struct Case {
        const char* name;
        const char* tool;  // the converter replaced; nullptr: taken away
        const char* script;
        QString box;
        QString detail;            // the start of what went wrong
        bool onlyOurPath = false;  // the PATH holds no converter
    };
    const Case cases[] = {
        {"missing", "imgbuild", nullptr, kM3, QStringLiteral("imgbuild was not found in ") + home.appPath()},
        {"failing", "imgbuild", "#!/bin/sh\necho 'imgbuild: no room' >&2\nexit 3\n", kM3,
         QStringLiteral("imgbuild (") + home.file(QStringLiteral("imgbuild")) +
             QStringLiteral(") ended with exit status 3: no room")},
        {"silent", "objcopy", "#!/bin/sh\nexit 0\n", kM4,
         QStringLiteral("objcopy (") + home.file(QStringLiteral("objcopy")) +
             QStringLiteral(") ended without writing ") + QDir::tempPath()},
        {"unstartable", "imgbuild", "no program the system can start\n", kM3, QStringLiteral("imgbuild (")},
        {"its interpreter missing", "imgbuild", "#!/no/such/shell\n", kM3,
         QStringLiteral("imgbuild was not found in ") + home.appPath() + QStringLiteral(", in ") +
             QCoreApplication::applicationDirPath() + QStringLiteral(" or on the PATH. The imgbuild in ") +
             home.appPath() + QStringLiteral(" was passed over: its interpreter /no/such/shell: ") +
             QString::fromLocal8Bit(std::strerror(ENOENT)),
         true},
        {"hanging", "srecalign", "#!/bin/sh\nexec sleep 600\n", kM5,
         QStringLiteral("srecalign did not finish within 60 seconds and was stopped.")},
    };
    auto& logger = startLogger(QStringLiteral("VX722"));
    choose("1V\r\nP1\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        responder.clear();
        modLoad::ProgramFile = chosen;
        for (const char* name : {"imgbuild", "srecalign", "objcopy"})
            QFile::remove(home.file(QLatin1String(name)));
        installTools();
        const QByteArray oldPath = qgetenv("PATH");
        if (!c.script) {
            QFile::remove(home.file(QLatin1String(c.tool)));
            qputenv("PATH", QFile::encodeName(home.root()));
        } else {
            fakeTool(QLatin1String(c.tool), c.script);
            if (c.onlyOurPath) qputenv("PATH", QFile::encodeName(home.root()));
        }
        logger.clearReceived();

        modLoad::SendFlashProgram();
        qputenv("PATH", oldPath);

        const QStringList boxes = errorBoxes();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].startsWith(c.box + QStringLiteral("\r\r") + c.detail)) << boxes[0].toStdString();
        EXPECT_FALSE(logger.received().contains("BOOTSTRAP")) << "nothing is sent to the flash";
        EXPECT_FALSE(modLoad::FlashMode);
    }
}

TEST_F(FlashPrep, AJobBasedLoggerTakesTheChosenFileUnchanged) {
    installTools();
    const QByteArray program = "RESET\r\nBEGIN \"JOB1\" 'first job\r\nwhat ever\r\n";
    choose(program);
    startLogger(QStringLiteral("VX422"));

    modLoad::SendFlashProgram();

    EXPECT_EQ(modLoad::ProgramFile, chosen);
    EXPECT_EQ(ReadAll(chosen), program);
    for (const char* name : {"temp", "cleantemp", "temp.bin", "temp.sre"})
        EXPECT_FALSE(QFile::exists(home.file(QLatin1String(name)))) << name;
    EXPECT_TRUE(errorBoxes().isEmpty());
}

TEST_F(FlashPrep, NoChosenFileNoConnection) {
    auto& logger = startLogger(QStringLiteral("VX722"));
    modLoad::ProgramFile.clear();

    modLoad::SendFlashProgram();

    EXPECT_TRUE(logger.received().isEmpty());
    EXPECT_TRUE(errorBoxes().isEmpty());
    EXPECT_FALSE(modLoad::FlashMode);
}

// A program file that cannot be read is refused before the logger hears anything, named
// with the reason, as a program for the memory is.
TEST_F(FlashPrep, AProgramThatCannotBeReadIsRefusedBeforeTheConnection) {
    auto& logger = startLogger(QStringLiteral("VX722"));
    choose("1V\r\n");
    QFile::remove(chosen);

    modLoad::SendFlashProgram();

    EXPECT_EQ(errorBoxes(), QStringList{QStringLiteral("There was an error opening the File.     ")});
    ASSERT_EQ(responder.boxes().size(), 3u) << "the chooser, the reason and the error";
    EXPECT_EQ(responder.boxes()[1].text,
              QString::fromLocal8Bit(std::strerror(ENOENT)) + QStringLiteral(" : ") + chosen);
    EXPECT_TRUE(logger.received().isEmpty());
    EXPECT_FALSE(modLoad::FlashFolder) << "no work folder was made";
}

// ---- A converter of the system's ----

// The converter's step in a copy of this test program, which finds its converters beside it:
// the box of the step on standard output. Only run by the test below.
TEST_F(FlashPrep, DISABLED_ConverterBesideTheRunningProgram) {
    ASSERT_TRUE(clean("1V\r\nP1\r\n"));
    EXPECT_FALSE(modLoad::RunImageBuild());
    const QStringList boxes = errorBoxes();
    std::fwrite(boxes.value(0).toUtf8().constData(), 1, boxes.value(0).toUtf8().size(), stdout);
    std::fflush(stdout);
}

// A converter found beside the running program or on the PATH (none in the install folder)
// starts only where no one else may change it or a folder on its way: another user's, or one
// in a folder others may write to, does not run, and the step's box names it and why.
TEST_F(FlashPrep, AConverterOthersMayChangeIsNeverStarted) {
    const QString kept = home.root() + QStringLiteral("/kept");
    const QString marker = home.root() + QStringLiteral("/fake-ran");
    const QString other = platform::UserName(testenv::OtherUser());
    struct Case {
        const char* what;
        bool beside;  // else on the PATH
        bool others;  // the converter is another user's, in a folder only the user may change
    };
    const Case cases[] = {
        {"beside the program, in a folder others may write to", true, false},
        {"beside the program, another user's", true, true},
        {"on the PATH, in a folder others may write to", false, false},
        {"on the PATH, another user's", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.others && testenv::LeftOutWithoutRoot(c.what)) continue;
        responder.clear();
        ASSERT_TRUE(QDir(kept).removeRecursively() || !QFileInfo::exists(kept));
        ASSERT_TRUE(QDir().mkpath(kept));
        QFile::remove(marker);
        const QString folder = QDir(kept).canonicalPath();
        const QString converter = folder + QStringLiteral("/imgbuild");
        {
            QFile file(converter);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\ntouch '" + QFile::encodeName(marker) + "'\n");
        }
        ASSERT_EQ(::chmod(QFile::encodeName(converter).constData(), 0755), 0);
        if (c.others) {
            ASSERT_TRUE(testenv::GiveToOtherUser(converter));
        }
        const QString copy = folder + QStringLiteral("/op_maintenance");
        if (c.beside) {
            ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), copy));
        }
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.others ? 0755 : 0777), 0);
        const QString refused =
            c.others
                ? QStringLiteral("it belongs to ") + other + QStringLiteral(", not to you or root")
                : QStringLiteral("others may change the folder ") + folder + QStringLiteral(" (chmod go-w ") +
                      folder + QStringLiteral(" makes it yours alone)");
        const QString box = kM3 + QStringLiteral("\r\rimgbuild (") + converter +
                            QStringLiteral(") was not started: ") + refused + QLatin1Char('.');

        QString said;
        if (c.beside) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.setWorkingDirectory(home.root());
            // The child runs its one test whole, whatever shard or output this run was given.
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            for (const QString& name : environment.keys())
                if (name.startsWith(QStringLiteral("GTEST_"))) environment.remove(name);
            child.setProcessEnvironment(environment);
            child.start(
                copy, {QStringLiteral("--gtest_also_run_disabled_tests"),
                       QStringLiteral("--gtest_filter=FlashPrep.DISABLED_ConverterBesideTheRunningProgram")});
            ASSERT_TRUE(child.waitForFinished(60000));
            EXPECT_EQ(child.exitCode(), 0);
            said = QString::fromUtf8(child.readAllStandardOutput());
        } else {
            const QByteArray oldPath = qgetenv("PATH");
            qputenv("PATH", QFile::encodeName(folder));
            ASSERT_TRUE(clean("1V\r\nP1\r\n"));
            EXPECT_FALSE(modLoad::RunImageBuild());
            qputenv("PATH", oldPath);
            said = errorBoxes().value(0);
        }
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
        EXPECT_TRUE(said.contains(box)) << said.toStdString();
        EXPECT_FALSE(QFile::exists(marker)) << "the converter did not run";
    }
}

// ---- An install folder others may write to ----

// Whose link or file stands at a work file's name.
enum class Owner { User, Other };

std::string OwnerName(const ::testing::TestParamInfo<Owner>& info) {
    return info.param == Owner::User ? "TheUsersOwn" : "AnotherUsers";
}

constexpr uid_t kOtherUser = 65534;

// What the user keeps outside the install folder, where a planted link leads.
const QByteArray kUsersFile = "# the user's own file\nexport PATH=$HOME/bin:$PATH\n";

// Gives the name (a link itself, never what it leads to) to the other user.
void GiveToOtherUser(const QString& path) {
    ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), kOtherUser, kOtherUser), 0) << path.toStdString();
}

class FlashPrepShared : public FlashPrep, public ::testing::WithParamInterface<Owner> {
protected:
    void SetUp() override {
        if (GetParam() == Owner::Other && ::geteuid() != 0)
            GTEST_SKIP() << "giving a link or a file to another user needs root (the root stage runs it)";
        FlashPrep::SetUp();
        ASSERT_TRUE(QDir().mkpath(victim));
        writeVictim();
    }
    void writeVictim() const {
        QFile file(victimFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(kUsersFile);
    }
    // A link at the path to the target, the user's own or the other user's.
    void plantLinkAt(const QString& path, const QString& target) const {
        QFile::remove(path);
        ASSERT_TRUE(QFile::link(target, path));
        if (GetParam() == Owner::Other) GiveToOtherUser(path);
    }
    QByteArray victimHolds() const {
        QFile file(victimFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // How a box names the link's owner.
    QString linkOfOwner() const {
        return GetParam() == Owner::Other
                   ? QStringLiteral("a symbolic link of ") + platform::UserName(kOtherUser)
                   : QStringLiteral("a symbolic link");
    }
    // How a box refuses what stands at the path.
    static QString refusal(const QString& path, const QString& what) {
        return path + QStringLiteral(" is ") + what +
               QStringLiteral(
                   ", not a work file of yours: it was left as it is, and nothing is read or written "
                   "through it. Remove it (or have its owner remove it) and try again.");
    }
    static bool isLink(const QString& path) {
        struct stat st {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
    }

    const QString victim = home.root() + QStringLiteral("/victim");
    const QString victimFile = victim + QStringLiteral("/.bashrc");
};

INSTANTIATE_TEST_SUITE_P(Owners, FlashPrepShared, ::testing::Values(Owner::User, Owner::Other), OwnerName);

// Another user of a shared install folder (writable by all, no sticky bit) puts things of
// theirs at the work files' names there while each box of the Flash button is open (the
// chooser, the question before the download, the result): a file of theirs that anyone may
// write, holding S-records of their own, a link to a file of the user's, a link leading
// nowhere, a pipe. The chain works in a folder of the user's alone, so nothing of theirs
// reaches the logger, the flash gets the chosen program, and no name of the install folder is
// used at all: what they put there stays as it was, and nothing is added beside it.
TEST_P(FlashPrepShared, WhatIsPutInTheInstallFolderNeverReachesTheFlash) {
    const QByteArray theirs = "S2140600004F4C44204F4C44204F4C44204F4C44204F4C4466\r\n";
    const QString dangling = victim + QStringLiteral("/made-by-the-link");
    const QStringList names{QStringLiteral("temp"), QStringLiteral("cleantemp"), QStringLiteral("temp.bin"),
                            QStringLiteral("temp.sre")};
    struct Case {
        const char* what;
        std::function<void(const QString& path)> plant;
    };
    const Case cases[] = {
        {"a file anyone may write",
         [&](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(theirs);
             file.close();
             ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0666), 0);
             if (GetParam() == Owner::Other) GiveToOtherUser(path);
         }},
        {"a link to the user's file", [&](const QString& path) { plantLinkAt(path, victimFile); }},
        {"a link leading nowhere", [&](const QString& path) { plantLinkAt(path, dangling); }},
        {"a pipe",
         [&](const QString& path) {
             ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0666), 0);
             if (GetParam() == Owner::Other) GiveToOtherUser(path);
         }},
    };
    ASSERT_EQ(::chmod(QFile::encodeName(home.appPath()).constData(), 0777), 0);
    // The converters beside the program, where the PATH finds them; none in the install folder.
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(kToolsDir) + ':' + oldPath);
    const auto restorePath = qScopeGuard([&] { qputenv("PATH", oldPath); });
    const QByteArray program = "1V 'volts\r\nP1\r\n";
    choose(program);
    sim::LoggerSim& logger = startLogger(QStringLiteral("VX722"));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& name : names)
            QFile::remove(home.file(name));
        logger.flash() = {};
        responder.clear();
        // What stands in the install folder once planted: each name and what it is.
        std::map<QString, std::pair<QByteArray, QString>> planted;
        const auto lookedAt = [&] {
            std::map<QString, std::pair<QByteArray, QString>> seen;
            for (const QString& name :
                 QDir(home.appPath())
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
                const QFileInfo info(home.file(name));
                seen[name] = {info.isSymLink() || !info.isFile() ? QByteArray() : home.readFile(name),
                              info.symLinkTarget() + QLatin1Char('|') + QString::number(info.ownerId())};
            }
            return seen;
        };
        int boxesSeen = 0;
        responder.onBox = [&](const dlg::Box& box) -> std::optional<dlg::Answer> {
            ++boxesSeen;
            if (planted.empty()) {
                for (const QString& name : names)
                    c.plant(home.file(name));
                planted = lookedAt();
            } else {
                EXPECT_EQ(lookedAt(), planted) << "the install folder, at a box";
            }
            if (box.kind == dlg::Kind::OpenFile) return dlg::Answer{dlg::vbOK, chosen, false};
            if (box.buttons() == dlg::vbYesNo) return dlg::Answer{dlg::vbYes, {}, false};
            return std::nullopt;
        };
        // The series the last case's identification found offers no flash on the window.
        modIdentify::SeriesText[1].clear();
        const QPointer<frmVeloMiners> window = ShowVeloMinerForm(1);
        ASSERT_TRUE(window);

        window->cmdFlash->click();

        EXPECT_TRUE(errorBoxes().isEmpty()) << errorBoxes().join(QLatin1Char('|')).toStdString();
        EXPECT_GE(boxesSeen, 3) << "the chooser, the question and the result";
        ASSERT_FALSE(responder.boxes().empty());
        EXPECT_TRUE(
            responder.boxes().back().text.startsWith(QStringLiteral("Program successfully sent to Flash")));
        // The flash holds the chosen program as the cleaning keeps it, nothing of theirs.
        QByteArray image;
        for (const QByteArray& line : logger.flash().srecords) {
            const auto record = ParseRecord(line.trimmed());
            ASSERT_TRUE(record) << line.toStdString();
            if (record->type == '2') image += record->data;
        }
        ASSERT_GE(image.size(), 8);
        EXPECT_EQ(image.mid(8, 8), QByteArray("1V\r\nP1\r\n"));
        EXPECT_FALSE(logger.received().contains("4F4C4420")) << "their S-records were sent";
        EXPECT_EQ(lookedAt(), planted) << "the install folder, after the chain";
        EXPECT_EQ(victimHolds(), kUsersFile);
        EXPECT_FALSE(QFile::exists(dangling)) << "nothing was made where the link leads";
        UnloadVeloMinerForm(1);
        for (const QString& name : names)
            QFile::remove(home.file(name));
    }
}

// The install folder named through a link (it, or the folder it stands in, is shared, and a
// link was put in its place): the flash chain makes, reads and removes nothing where it leads.
TEST_P(FlashPrepShared, NoWorkFileIsMadeWhereALinkInPlaceOfTheInstallFolderLeads) {
    const QString shared = home.root() + QStringLiteral("/shared");
    ASSERT_TRUE(QDir().mkpath(shared));
    const QString install = shared + QStringLiteral("/install");
    ASSERT_TRUE(QFile::link(victim, install));
    if (GetParam() == Owner::Other) GiveToOtherUser(install);
    const QByteArray usersTemp = "the user's own temp\n";
    {
        QFile file(victim + QStringLiteral("/temp"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(usersTemp);
    }
    modAppPath::SetAppPath(install);
    startLogger(QStringLiteral("VX722"));
    choose("1V\r\nP1\r\n");

    modLoad::SendFlashProgram();

    for (const QString& box : errorBoxes())
        EXPECT_FALSE(box.startsWith(QStringLiteral("There was an error copying the program")))
            << box.toStdString();
    QFile file(victim + QStringLiteral("/temp"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), usersTemp);
    EXPECT_EQ(QDir(victim).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral(".bashrc"), QStringLiteral("temp")}));
    EXPECT_EQ(victimHolds(), kUsersFile);
}

// A link put at a name in the work folder between the steps of the chain, once the names were
// made free: each step makes its file new, so the link is named in the step's box and nothing
// is written through it; one at a name no step uses (the converters write no ".part" file) is
// passed by.
TEST_P(FlashPrepShared, ALinkPutInBetweenIsNeverWrittenThrough) {
    struct Case {
        const char* name;
        int convertersBefore;  // of imgbuild and objcopy, which have run
        std::function<bool()> step;
        QString box;  // empty: the step goes on, past the link
    };
    const Case cases[] = {
        {"cleantemp", 0, [] { return modLoad::CleanProgramFile(); },
         QStringLiteral("There was an error cleaning the file.     ")},
        {"temp.bin", 0, [] { return modLoad::RunImageBuild(); }, kM3},
        {"temp.bin.part", 0, [] { return modLoad::RunImageBuild(); }, QString()},
        {"temp.sre", 1, [] { return modLoad::RunObjcopy(); }, kM4},
        {"temp.sre.part", 2, [] { return modLoad::RunSrecAlign(); }, QString()},
    };
    installTools();
    modLoad::ProgramFileTitle = QStringLiteral("/data/pump.cmd");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        responder.clear();
        for (const char* name :
             {"temp", "cleantemp", "temp.bin", "temp.sre", "temp.bin.part", "temp.sre.part"})
            QFile::remove(workFile(QLatin1String(name)));
        // The steps before this one have run.
        ASSERT_TRUE(clean("1V\r\nP1\r\n"));
        if (c.convertersBefore >= 1) {
            ASSERT_TRUE(modLoad::RunImageBuild());
        }
        if (c.convertersBefore >= 2) {
            ASSERT_TRUE(modLoad::RunObjcopy());
        }
        ASSERT_TRUE(errorBoxes().isEmpty()) << errorBoxes().join(QLatin1Char('|')).toStdString();
        const QString at = workFile(QLatin1String(c.name));
        ASSERT_NO_FATAL_FAILURE(plantLinkAt(at, victimFile));

        EXPECT_EQ(c.step(), c.box.isEmpty());

        EXPECT_EQ(victimHolds(), kUsersFile);
        EXPECT_TRUE(isLink(at)) << "the link is left as it is";
        if (c.box.isEmpty())
            EXPECT_TRUE(errorBoxes().isEmpty()) << errorBoxes().join(QLatin1Char('|')).toStdString();
        else
            EXPECT_EQ(errorBoxes(), QStringList{c.box + QStringLiteral("\r\r") + refusal(at, linkOfOwner())});
    }
}

// Which converter runs: the install folder's only when it is the user's own plain file that
// no one else may change; else the one the PATH names (none beside the test), and a box
// says which one ran and why the install folder's was passed over.
TEST_P(FlashPrepShared, OnlyTheUsersOwnConverterRunsFromTheInstallFolder) {
    const QByteArray fake = "#!/bin/sh\necho 'imgbuild: the fake ran' >&2\nexit 7\n";
    struct Case {
        const char* what;
        std::function<void(const QString&)> plant;
        QString passedOver;  // empty: it runs
    };
    const QString fakeCopy = home.root() + QStringLiteral("/fake-imgbuild");
    std::vector<Case> cases = {
        {"a link to a program",
         [&](const QString&) { plantLinkAt(home.file(QStringLiteral("imgbuild")), fakeCopy); },
         QStringLiteral("it is a symbolic link, and only a plain file of yours is run from there")},
        {"a pipe",
         [&](const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0755), 0); },
         QStringLiteral("it is no plain file")},
    };
    if (GetParam() == Owner::User) {
        cases.push_back({"the user's own, that only the user may change",
                         [&](const QString& path) {
                             home.writeFile(QStringLiteral("imgbuild"), fake);
                             ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0755), 0);
                         },
                         QString()});
        cases.push_back({"the user's own, that its group may change",
                         [&](const QString& path) {
                             home.writeFile(QStringLiteral("imgbuild"), fake);
                             ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0775), 0);
                         },
                         QStringLiteral("others may change it (chmod go-w ") +
                             home.file(QStringLiteral("imgbuild")) +
                             QStringLiteral(" makes it yours alone)")});
        cases.push_back({"the user's own, not executable",
                         [&](const QString& path) {
                             home.writeFile(QStringLiteral("imgbuild"), fake);
                             ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
                         },
                         QStringLiteral("it is not executable")});
    } else {
        cases.push_back({"another user's",
                         [&](const QString& path) {
                             home.writeFile(QStringLiteral("imgbuild"), fake);
                             ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0755), 0);
                             GiveToOtherUser(path);
                         },
                         QStringLiteral("it belongs to ") + platform::UserName(kOtherUser) +
                             QStringLiteral(", not to you")});
    }
    {
        QFile file(fakeCopy);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(fake);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(fakeCopy).constData(), 0755), 0);
    const QByteArray oldPath = qgetenv("PATH");
    const QString real = kToolsDir + QStringLiteral("/imgbuild");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString inFolder = home.file(QStringLiteral("imgbuild"));
        for (const bool pathNamesTheFolder : {false, true}) {
            SCOPED_TRACE(pathNamesTheFolder ? "PATH: the install folder" : "PATH: the built converters");
            responder.clear();
            QFile::remove(inFolder);
            QFile::remove(workFile(QStringLiteral("temp.bin")));
            ASSERT_TRUE(clean("1V\r\nP1\r\n"));
            ASSERT_NO_FATAL_FAILURE(c.plant(inFolder));
            qputenv("PATH", QFile::encodeName(pathNamesTheFolder ? home.appPath() : kToolsDir));

            const bool converted = modLoad::RunImageBuild();
            qputenv("PATH", oldPath);

            const QString passedOver = QStringLiteral("The imgbuild in ") + home.appPath() +
                                       QStringLiteral(" was passed over: ") + c.passedOver + QLatin1Char('.');
            if (c.passedOver.isEmpty()) {
                EXPECT_FALSE(converted);
                EXPECT_EQ(errorBoxes(),
                          QStringList{kM3 + QStringLiteral("\r\rimgbuild (") + inFolder +
                                      QStringLiteral(") ended with exit status 7: the fake ran")});
            } else if (pathNamesTheFolder) {
                EXPECT_FALSE(converted) << "the file passed over is not found again on the PATH";
                const QStringList boxes = errorBoxes();
                ASSERT_EQ(boxes.size(), 1);
                EXPECT_TRUE(boxes[0].endsWith(QStringLiteral(" or on the PATH. ") + passedOver))
                    << boxes[0].toStdString();
            } else {
                EXPECT_TRUE(converted);
                EXPECT_TRUE(errorBoxes().isEmpty()) << errorBoxes().join(QLatin1Char('|')).toStdString();
                ASSERT_FALSE(responder.boxes().empty());
                const dlg::Box& box = responder.boxes().back();
                EXPECT_EQ(box.icon(), dlg::vbExclamation);
                EXPECT_EQ(box.text, passedOver + QStringLiteral("\r\r") + real +
                                        QStringLiteral(" is run in its place.     "));
                EXPECT_TRUE(readWorkFile(QStringLiteral("temp.bin")).startsWith("VMPI"));
            }
        }
        QFile::remove(inFolder);
    }
}
}  // namespace

// ---- srecalign on its own: what objcopy may hand it besides its usual output ----

// A sound record of the type with a 16-bit address, its length and checksum worked out.
QByteArray Record16(char type, quint16 address, const QByteArray& data) {
    QByteArray bytes;
    bytes += static_cast<char>(data.size() + 3);
    bytes += static_cast<char>(address >> 8);
    bytes += static_cast<char>(address & 0xFF);
    bytes += data;
    int sum = 0;
    for (char b : bytes)
        sum += static_cast<uchar>(b);
    bytes += static_cast<char>(~sum & 0xFF);
    return QByteArray("S") + type + bytes.toHex().toUpper() + "\n";
}

// Runs srecalign on the text in its own folder: its exit status and the file after it.
std::pair<int, QByteArray> Align(const QByteArray& input) {
    const testenv::TempHome home;
    home.writeFile(QStringLiteral("temp.sre"), input);
    QProcess process;
    process.setWorkingDirectory(home.appPath());
    process.start(kToolsDir + QStringLiteral("/srecalign"), {QStringLiteral("temp.sre")});
    EXPECT_TRUE(process.waitForFinished(30000));
    return {process.exitCode(), home.readFile(QStringLiteral("temp.sre"))};
}

TEST(FlashTools, SrecalignFillsGapsInto16ByteRecordsAndRefusesBrokenInput) {
    // Records off the 16-byte grid with a gap between them: the gap and the ends are 0xFF.
    const auto [status, aligned] =
        Align(Record16('1', 0x0005, "ABC") + Record16('1', 0x0021, "DE") + Record16('9', 0x0005, {}));
    ASSERT_EQ(status, 0);
    QList<QByteArray> lines = aligned.split('\n');
    ASSERT_EQ(lines.takeLast(), QByteArray());
    std::vector<std::pair<char, quint32>> records;
    QByteArray data;
    for (const QByteArray& line : lines) {
        ASSERT_TRUE(line.endsWith('\r'));
        const auto record = ParseRecord(line.chopped(1));
        ASSERT_TRUE(record) << line.toStdString();
        records.emplace_back(record->type, record->address);
        data += record->data;
    }
    const std::vector<std::pair<char, quint32>> wanted = {
        {'0', 0}, {'2', 0}, {'2', 0x10}, {'2', 0x20}, {'8', 5}};
    EXPECT_EQ(records, wanted);
    EXPECT_EQ(data,
              QByteArray(5, '\xFF') + "ABC" + QByteArray(8 + 16 + 1, '\xFF') + "DE" + QByteArray(13, '\xFF'));

    struct Case {
        const char* name;
        QByteArray input;
        int status;
    };
    QByteArray badSum = Record16('1', 0, "ABC");
    badSum[badSum.size() - 2] = badSum[badSum.size() - 2] == '0' ? '1' : '0';
    const Case broken[] = {
        {"wrong checksum", badSum, 3},
        {"wrong length", "S1050000414243FF\n", 3},
        {"not hex", "S1060000414G4300\n", 3},
        {"overlapping", Record16('1', 0, "ABC") + Record16('1', 2, "X"), 3},
        {"no data", Record16('0', 0, "hdr") + Record16('9', 0, {}), 5},
    };
    for (const Case& c : broken) {
        SCOPED_TRACE(c.name);
        const auto [code, after] = Align(c.input);
        EXPECT_EQ(code, c.status);
        EXPECT_EQ(after, c.input) << "a file it refuses is left as it was";
    }
}

// ---- The converters in a folder others may write to, run as the flash preparation runs them ----

class ConverterLinks : public ::testing::TestWithParam<Owner> {
protected:
    void SetUp() override {
        if (GetParam() == Owner::Other && ::geteuid() != 0)
            GTEST_SKIP() << "giving a link to another user needs root (the root stage runs it)";
        ASSERT_TRUE(QDir().mkpath(victim));
    }
    // The converter in the install folder as the preparation starts it: its exit status.
    int run(const QString& tool, const QStringList& arguments) {
        QProcess process;
        process.setWorkingDirectory(home.appPath());
        process.start(kToolsDir + QLatin1Char('/') + tool, arguments);
        // A converter that waits on a pipe never ends by itself.
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished();
            return -1;
        }
        errors = QString::fromLocal8Bit(process.readAllStandardError());
        return process.exitCode();
    }
    void plantLink(const QString& name, const QString& target) const {
        QFile::remove(home.file(name));
        ASSERT_TRUE(QFile::link(target, home.file(name)));
        if (GetParam() == Owner::Other) GiveToOtherUser(home.file(name));
    }
    QByteArray read(const QString& path) const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    testenv::TempHome home;
    const QString victim = home.root() + QStringLiteral("/victim");
    QString errors;
};

INSTANTIATE_TEST_SUITE_P(Owners, ConverterLinks, ::testing::Values(Owner::User, Owner::Other), OwnerName);

// A link at a name a converter reads or writes: another user's is refused, never followed;
// the user's own leads to its file, as a settings file's does. A link at the name of the
// new file an older converter wrote first (".part") is passed by, and one leading nowhere
// makes nothing where it leads. A pipe in place of the input is refused, never waited on.
TEST_P(ConverterLinks, AnotherUsersLinkIsNeverFollowed) {
    const bool own = GetParam() == Owner::User;
    const QByteArray program = "1V\r\nP1\r\n";
    const QByteArray records =
        Record16('1', 0x0000, "PROGRAM IMAGE") + Record16('1', 0x0010, "MORE") + Record16('9', 0x0000, {});
    struct Case {
        const char* tool;
        QStringList arguments;
        const char* planted;  // the name the link is put at
        const char* input;    // the file the converter reads, with its text
        QByteArray inputText;
        int status;           // its exit status
        bool leadsToItsFile;  // the file the link leads to takes what the converter wrote
    };
    const QString temp = QStringLiteral("temp");
    const QString bin = QStringLiteral("temp.bin");
    const QString sre = QStringLiteral("temp.sre");
    const Case cases[] = {
        {"imgbuild", {temp, bin}, "temp.bin.part", "temp", program, 0, false},
        {"imgbuild", {temp, bin}, "temp.bin", "temp", program, own ? 0 : 3, own},
        {"srecalign", {sre}, "temp.sre.part", "temp.sre", records, 0, false},
        {"srecalign", {sre}, "temp.sre", nullptr, records, own ? 0 : 2, own},
        {"imgbuild", {temp, bin}, "temp", nullptr, program, own ? 0 : 2, false},
    };
    const QByteArray usersFile = kUsersFile;
    for (const Case& c : cases) {
        for (const bool dangling : {false, true}) {
            SCOPED_TRACE(std::string(c.tool) + " with a link at " + c.planted +
                         (dangling ? " leading nowhere" : ""));
            QDir(home.appPath()).removeRecursively();
            QDir(victim).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(home.appPath()) && QDir().mkpath(victim));
            const QString target =
                victim + (dangling ? QStringLiteral("/made-by-the-link") : QStringLiteral("/.bashrc"));
            // The link's file holds the input where the converter reads through the link.
            const bool readsThroughIt = !c.input;
            if (!dangling) {
                QFile file(target);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(readsThroughIt ? c.inputText : usersFile);
            }
            if (c.input) home.writeFile(QLatin1String(c.input), c.inputText);
            ASSERT_NO_FATAL_FAILURE(plantLink(QLatin1String(c.planted), target));
            if (dangling && readsThroughIt) continue;  // nothing to read: not a case

            const int status = run(QLatin1String(c.tool), c.arguments);

            EXPECT_EQ(status, c.status) << errors.toStdString();
            struct stat st {};
            EXPECT_TRUE(::lstat(QFile::encodeName(home.file(QLatin1String(c.planted))).constData(), &st) ==
                            0 &&
                        S_ISLNK(st.st_mode))
                << "the link stands as it was";
            if (c.leadsToItsFile) {
                EXPECT_NE(read(target), readsThroughIt ? c.inputText : usersFile)
                    << "the converter wrote its file";
            } else if (dangling) {
                EXPECT_FALSE(QFile::exists(target)) << "nothing was made where the link leads";
            } else {
                EXPECT_EQ(read(target), readsThroughIt ? c.inputText : usersFile);
            }
            if (status != 0) {
                EXPECT_TRUE(errors.contains(QStringLiteral("a symbolic link of another user, refused")))
                    << errors.toStdString();
            }
            // Nothing is left of a write begun.
            EXPECT_EQ(
                QDir(home.appPath()).entryList({QStringLiteral(".*kohaul-new*")}, QDir::Files | QDir::Hidden),
                QStringList());
        }
    }

    // A pipe in place of the input: named, and never waited on, whoever made it.
    if (!own) return;
    for (const char* tool : {"imgbuild", "srecalign"}) {
        SCOPED_TRACE(tool);
        QDir(home.appPath()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(home.appPath()));
        const QString input = QLatin1String(tool) == "imgbuild" ? temp : sre;
        ASSERT_EQ(::mkfifo(QFile::encodeName(home.file(input)).constData(), 0600), 0);
        EXPECT_EQ(run(QLatin1String(tool),
                      QLatin1String(tool) == "imgbuild" ? QStringList{temp, bin} : QStringList{sre}),
                  2);
        EXPECT_TRUE(errors.contains(QStringLiteral("not a regular file"))) << errors.toStdString();
    }
}

// A link in place of a folder on the way to a name a converter reads or writes (a converter
// run by hand on a path through a shared folder): another user's refuses the path, and
// nothing is read or written where it leads; the user's own leads to its folder.
TEST_P(ConverterLinks, AnotherUsersLinkOnTheWayIsNeverFollowed) {
    const bool own = GetParam() == Owner::User;
    const QByteArray records = Record16('1', 0x0000, "PROGRAM IMAGE") + Record16('9', 0x0000, {});
    struct Case {
        const char* tool;
        QStringList arguments;
        const char* usersFile;  // the file of the user's where the link leads, with its text
        QByteArray usersText;
        int refusedStatus;
    };
    const Case cases[] = {
        {"imgbuild",
         {QStringLiteral("temp"), QStringLiteral("shared/temp.bin")},
         "temp.bin",
         "the user's own",
         3},
        {"srecalign", {QStringLiteral("shared/temp.sre")}, "temp.sre", records, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        QDir(home.appPath()).removeRecursively();
        QDir(victim).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(home.appPath()) && QDir().mkpath(victim));
        home.writeFile(QStringLiteral("temp"), "1V\r\nP1\r\n");
        const QString usersFile = victim + QLatin1Char('/') + QLatin1String(c.usersFile);
        {
            QFile file(usersFile);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.usersText);
        }
        ASSERT_NO_FATAL_FAILURE(plantLink(QStringLiteral("shared"), victim));

        const int status = run(QLatin1String(c.tool), c.arguments);

        if (own) {
            EXPECT_EQ(status, 0) << errors.toStdString();
            EXPECT_NE(read(usersFile), c.usersText) << "the user's own link leads to its folder";
        } else {
            EXPECT_EQ(status, c.refusedStatus);
            EXPECT_EQ(read(usersFile), c.usersText);
            EXPECT_EQ(QDir(victim).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      QStringList{QLatin1String(c.usersFile)})
                << "nothing was made where the link leads";
            EXPECT_TRUE(
                errors.contains(QStringLiteral("./shared on the way is another user's link, refused")))
                << errors.toStdString();
        }
    }
}

// A plain file at the output's name that anyone may write: another user's, which they may
// have put in place of the user's, is never written over (srecalign rewrites its input, so it
// never hands their S-records on either); the user's own is replaced, keeping its mode.
TEST_P(ConverterLinks, OnlyTheUsersOwnFileIsWrittenOver) {
    const bool own = GetParam() == Owner::User;
    const QByteArray records = Record16('1', 0x0000, "THEIR PROGRAM") + Record16('9', 0x0000, {});
    struct Case {
        const char* tool;
        QStringList arguments;
        const char* output;
        int refusedStatus;
    };
    const Case cases[] = {
        {"imgbuild", {QStringLiteral("temp"), QStringLiteral("temp.bin")}, "temp.bin", 3},
        {"srecalign", {QStringLiteral("temp.sre")}, "temp.sre", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        home.writeFile(QStringLiteral("temp"), "1V\r\nP1\r\n");
        const QString output = home.file(QLatin1String(c.output));
        home.writeFile(QLatin1String(c.output), records);
        ASSERT_EQ(::chmod(QFile::encodeName(output).constData(), 0666), 0);
        if (!own) GiveToOtherUser(output);

        const int status = run(QLatin1String(c.tool), c.arguments);

        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(output).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0666u);
        if (own) {
            EXPECT_EQ(status, 0) << errors.toStdString();
            EXPECT_NE(read(output), records);
        } else {
            EXPECT_EQ(status, c.refusedStatus);
            EXPECT_EQ(read(output), records);
            EXPECT_EQ(st.st_uid, kOtherUser);
            EXPECT_TRUE(errors.contains(QStringLiteral("a file of another user, refused")))
                << errors.toStdString();
        }
        EXPECT_EQ(
            QDir(home.appPath()).entryList({QStringLiteral(".*kohaul-new*")}, QDir::Files | QDir::Hidden),
            QStringList());
    }
}
