#include <gtest/gtest.h>

#include <QImage>
#include <QMap>
#include <QPointer>
#include <QStringList>

#include "library/modAppPath.h"
#include "library/modIdentify.h"
#include "library/modLanguage.h"
#include "library/modOptions.h"
#include "library/modVeloMinerSettings.h"
#include "options/loggers/frmVeloMiners.h"
#include "options/loggers/modModelPictures.h"
#include "options/loggers/modModelSheet.h"
#include "tests/common/TestEnv.h"
#include "tests/library/LinkTestSupport.h"

namespace {

namespace settings = modVeloMinerSettings;

constexpr int kSlot = 7;

// The twelve hardware lines in the order of the tables below: analogue and digital
// channels, display, Ethernet, firmware medium, FTP, internal memory, memory card,
// processor, RS232, sample rate, USB.
constexpr int kLines = 12;
constexpr int kFirstSeriesLine = 4;
using Lines = QStringList;

// The sheet's English lines of each model key and series, as the sheet must show them.
const QMap<QString, Lines> kEnglishModels{
    {"VX72 ", {"Analog Channels : 15", "Digital Channels : 9", "Display: No ", "Ethernet : No"}},
    {"VX73 ", {"Analog Channels : 3", "Digital Channels : 9", "Display: No ", "Ethernet : No"}},
    {"VX76 ", {"Analog Channels : None", "Digital Channels : 8", "Display: No ", "Ethernet : No"}},
    {"VX722", {"Analog Channels : 30", "Digital Channels : 8", "Display: No ", "Ethernet : No"}},
    {"VX727", {"Analog Channels : 30", "Digital Channels : 8", "Display: No ", "Ethernet : No"}},
    {"VX737", {"Analog Channels : 30", "Digital Channels : 8", "Display: No ", "Ethernet : No"}},
    {"VX922", {"Analog Channels : 30", "Digital Channels : 8", "Display: Yes ", "Ethernet : No"}},
    {"VX927", {"Analog Channels : 30", "Digital Channels : 8", "Display: Yes ", "Ethernet : No"}},
    {"VX937", {"Analog Channels : 30", "Digital Channels : 8", "Display: Yes ", "Ethernet : No"}},
    {"VX42",
     {"Analog Channels : 12", "Digital Channels : 8", "Display: Yes ", "Ethernet : 10BaseT 10 Mbps",
      "Firmware Media = Flash", "FTP Server : Yes", "Int. Memory : 64 MB FLASH", "Ext. Memory : USB FLASH",
      "CPU : MPC850 50MHz", "RS232 : 115200 baud max", "Sample Rate : 290 Hz max", "USB Comms : 12 MBs"}},
    {"VX43",
     {"Analog Channels : 4", "Digital Channels : 4", "Display: No ", "Ethernet : 10BaseT 10 Mbps",
      "Firmware Media = Flash", "FTP Server : Yes", "Int. Memory : 64 MB FLASH", "Ext. Memory : USB FLASH",
      "CPU : MPC850 50MHz", "RS232 : 115200 baud max", "Sample Rate : 290 Hz max", "USB Comms : 12 MBs"}},
    {"VX47",
     {"Analog Channels : 16", "Digital Channels : 8", "Display: Yes ", "Ethernet : 10BaseT 10 Mbps",
      "Firmware Media = Flash", "FTP Server : Yes", "Int. Memory : 64 MB FLASH", "Ext. Memory : USB FLASH",
      "CPU : MPC850 50MHz", "RS232 : 115200 baud max", "Sample Rate : 290 Hz max", "USB Comms : 12 MBs"}},
    {"VX422",
     {"Analog Channels : 36", "Digital Channels : 16", "Display: No ", "Ethernet : 10BaseT 10 Mbps",
      "Firmware Media = Flash", "FTP Server : Yes", "Int. Memory : 2 MB RAM", "Ext. Memory: PCMCIA FLASH",
      "CPU : MPC850 50MHz", "RS232 : 115200 baud max", "Sample Rate : 100 kHz max", ""}},
};
const QMap<QString, Lines> kEnglishSeries{
    {"Series 1",
     {"Firmware Media = EEPROM", "FTP Server : No", "Int. Memory : 13650 data points",
      "Memory Card : SRAM 2 MB max", "CPU : Z180 20MHz", "RS232 : 9600 baud max", "Sample Rate : 75 Hz max"}},
    {"Series 2",
     {"Firmware Media = EEPROM", "FTP Server : No", "Int. Memory : 13650 data points",
      "Memory Card : SRAM 2 MB max", "CPU : Z180 20MHz", "RS232 : 9600 baud max", "Sample Rate : 75 Hz max"}},
    {"Series 3",
     {"Firmware Media = Flash", "FTP Server : No", "Int. Memory : 166500 data points",
      "Memory Card : SRAM 4 MB max", "CPU : Z180 20MHz", "RS232 : 9600 baud max", "Sample Rate : 75 Hz max"}},
};

// The language fixture's label words (entry 87 onwards); the file lacks entry 92, the
// FTP line, whose value text then stands alone.
const QStringList kWords{"Analogkanaele", "Digitalkanaele", "Anzeige",   "Netzwerk", "Firmware",  "",
                         "Speicher",      "Karte",          "Prozessor", "Seriell",  "Abtastrate"};
constexpr int kMissingEntry = 92;

// The value texts after the label words; the USB line is written whole.
const QMap<QString, Lines> kLanguageModels{
    {"VX72 ", {" : 15", " : 9", " : No ", " : No"}},
    {"VX73 ", {" : 3", " : 9", " : No ", " : No"}},
    {"VX76 ", {" : None", " : 8", ": No ", " : No"}},
    {"VX722", {" : 30", " : 8", ": No ", " : No"}},
    {"VX727", {" : 30", " : 8", ": No ", " : No"}},
    {"VX737", {" : 30", " : 8", ": No ", " : No"}},
    {"VX922", {" : 30", " : 8", ": Yes ", " : No"}},
    {"VX927", {" : 30", " : 8", ": Yes ", " : No"}},
    {"VX937", {" : 30", " : 8", ": Yes ", " : No"}},
    {"VX42",
     {" : 12", " : 8", ": Yes ", " : 10BaseT 10 Mbps", " = Flash", " : Yes", " : 2 MB", " : FLASH",
      " : MPC850 50MHz", " : 115200 baud max", " : 290 Hz max", "USB Comms : 12 MBs"}},
    {"VX43",
     {" : 4", " : 4", ": No ", " : 10BaseT 10 Mbps", " = Flash", " : Yes", " : 64 MB FLASH", " : USB FLASH",
      " : MPC850 50MHz", " : 115200 baud max", " : 290 Hz max", "USB Comms : 12 MBs"}},
    {"VX47",
     {" : 16", " : 8", ": Yes ", " : 10BaseT 10 Mbps", " = Flash", " : Yes", " : 64 MB FLASH", " : USB FLASH",
      " : MPC850 50MHz", " : 115200 baud max", " : 290 Hz max", "USB Comms : 12 MBs"}},
    {"VX422",
     {" : 36", " : 16", ": No ", " : 10BaseT 10 Mbps", " = Flash", " : Yes", " : 2 MB", " : FLASH",
      " : MPC850 50MHz", " : 115200 baud max", " : 100 kHz max", ""}},
};
const QMap<QString, Lines> kLanguageSeries{
    {"Series 1",
     {" = EEPROM", " : No", " : 13650 data points", " : SRAM 2 MB max", " : Z180 20MHz", " : 9600 baud max",
      " : 75 Hz max"}},
    {"Series 2",
     {" = EEPROM", " : No", " : 13650 data points", " : SRAM 2 MB max", " : Z180 20MHz", " : 9600 baud max",
      " : 75 Hz max"}},
    {"Series 3",
     {" = Flash", " : No", " : 166500 data points", " : SRAM 4 MB max", " : Z180 20MHz", " : 9600 baud max",
      " : 75 Hz max"}},
};

// One logger: its model text and series digit, the model text the table keeps, and the
// model row and series row its sheet shows ("" = none).
struct Case {
    QString model;
    QString series;
    QString stored;
    QString modelRow;
    QString seriesRow;
};

QList<Case> EveryModelAndSeries() {
    QList<Case> cases;
    for (const QString base :
         {"VX72", "VX73", "VX76", "VX722", "VX727", "VX737", "VX922", "VX927", "VX937"}) {
        const QString row = base.size() == 4 ? base + " " : base;
        for (const QString digit : {"", "1", "2", "3"}) {
            const QString series = digit.isEmpty() ? "" : "Series " + digit;
            // No series known: the model text is kept as it is, without " Series ".
            cases.append({base, digit, digit.isEmpty() ? base : base + " " + series, row, series});
            // A model text already completed is kept, whatever series is known.
            if (!digit.isEmpty()) cases.append({base + " " + series, "", base + " " + series, row, series});
        }
    }
    for (const QString job : {"VX42", "VX43", "VX47", "VX422"})
        for (const QString digit : {"", "3"})
            cases.append({job, digit, job, job, ""});
    cases.append({"Unknown", "3", "Unknown", "", ""});
    cases.append({"vx722 Series 2", "", "vx722 Series 2", "", "Series 2"});
    cases.append({"", "3", " Series 3", "", "Series 3"});
    cases.append({"", "", "", "", ""});
    cases.append({"VX4227", "", "VX4227", "VX422", ""});
    return cases;
}

class ModelSheet : public ::testing::Test {
protected:
    void SetUp() override {
        linktest::ResetProgram();
        modAppPath::AppPath = home.appPath();
    }
    void TearDown() override { linktest::ResetProgram(); }

    // The language file of the fixture, in use.
    void useLanguage() {
        QByteArray file = "Font1=DejaVu Serif\r\n";
        for (int i = 0; i < kWords.size(); ++i)
            if (87 + i != kMissingEntry)
                file += QString("%1:1:11:%2\r\n").arg(87 + i).arg(kWords[i]).toUtf8();
        file += "804:1:13:Firmwarestand\r\n";
        home.writeFile("Test.txt", file);
        modOptions::Language = "Test";
        modLanguage::LoadLanguageFile();
        modLanguage::LanguageInUse = true;
    }

    // A fresh window for the slot, its flash buttons in a state no series gives (one
    // disabled, one enabled), and its sheet filled for the slot's model.
    frmVeloMiners& show(const QString& model, const QString& series, const QString& serial = "4711",
                        const QString& firmware = "3.20") {
        UnloadVeloMinerForms();
        settings::Model[kSlot] = model;
        settings::SerialNumber[kSlot] = serial;
        settings::FirmwareVersion[kSlot] = firmware;
        modIdentify::SeriesText[kSlot] = series;
        auto* form = new frmVeloMiners(kSlot);
        form->cmdFlash->setEnabled(false);
        form->cmdFlashClear->setEnabled(true);
        form->ShowModelSpecifications(settings::Model[kSlot]);
        return *form;
    }

    static QStringList hardwareLines(const frmVeloMiners& f) {
        return {f.lblAnalogChannels->text(), f.lblDigitalChannels->text(), f.lblDisplay->text(),
                f.lblEthernet->text(),       f.lblFirmwareMedia->text(),   f.lblFTP->text(),
                f.lblMemory->text(),         f.lblMemoryCard->text(),      f.lblProcessor->text(),
                f.lblRS232->text(),          f.lblSamplesPerSec->text(),   f.lblUSB->text()};
    }

    // The lines a case shows; in the language mode each label word before its value.
    static QStringList expectedLines(const Case& c, bool language) {
        QStringList lines(kLines);
        const auto& models = language ? kLanguageModels : kEnglishModels;
        const auto& series = language ? kLanguageSeries : kEnglishSeries;
        auto put = [&](int first, const Lines& texts) {
            for (int i = 0; i < texts.size(); ++i) {
                const int line = first + i;
                const bool withWord = language && line < kWords.size() && !texts[i].isEmpty();
                lines[line] = (withWord ? kWords[line] : QString()) + texts[i];
            }
        };
        if (!c.modelRow.isEmpty()) put(0, models.value(c.modelRow));
        if (!c.seriesRow.isEmpty()) put(kFirstSeriesLine, series.value(c.seriesRow));
        return lines;
    }

    testenv::TempHome home;
};

// Every model with every series, in both modes: the twelve lines, the model text kept,
// and the flash buttons (enabled for Series 3 only, kept where no series line is shown).
TEST_F(ModelSheet, EveryModelAndSeriesShowsItsLinesInBothModes) {
    for (const bool language : {false, true}) {
        if (language) useLanguage();
        for (const Case& c : EveryModelAndSeries()) {
            SCOPED_TRACE(QString("%1 model \"%2\" series \"%3\"")
                             .arg(language ? "language" : "English", c.model, c.series)
                             .toStdString());
            const frmVeloMiners& f = show(c.model, c.series);
            EXPECT_EQ(hardwareLines(f).join(" | ").toStdString(),
                      expectedLines(c, language).join(" | ").toStdString());
            EXPECT_EQ(settings::Model[kSlot].toStdString(), c.stored.toStdString());
            if (c.seriesRow.isEmpty()) {
                EXPECT_FALSE(f.cmdFlash->isEnabled());
                EXPECT_TRUE(f.cmdFlashClear->isEnabled());
            } else {
                const bool flash = c.seriesRow == "Series 3";
                EXPECT_EQ(f.cmdFlash->isEnabled(), flash);
                EXPECT_EQ(f.cmdFlashClear->isEnabled(), flash);
            }
        }
    }
}

TEST_F(ModelSheet, LanguageLinesTakeTheEntrysFontAndTheFirmwareLineKeepsItsOwn) {
    useLanguage();
    const frmVeloMiners& f = show("VX922", "3");
    EXPECT_EQ(f.lblAnalogChannels->font().family(), "DejaVu Serif");
    EXPECT_EQ(f.lblAnalogChannels->font().pointSize(), 11);
    EXPECT_EQ(f.lblFirmwareVersion->text(), "Firmwarestand : 3.20");
    EXPECT_EQ(f.lblFirmwareVersion->font(), f.lblSerialNumber->font());
    EXPECT_NE(f.lblFirmwareVersion->font().family(), "DejaVu Serif");
}

// The serial and firmware lines in both modes; an empty value is shown and kept as
// "none" or "Unknown" for the next save of the record.
TEST_F(ModelSheet, SerialAndFirmwareLinesFillEmptyValues) {
    struct Row {
        bool language;
        QString serial, firmware;
        QString serialLine, firmwareLine, serialKept, firmwareKept;
    };
    const Row rows[] = {
        {false, "", "", "Serial : none", "Firmware Version : Unknown", "none", "Unknown"},
        {false, "A0815", "2.04", "Serial : A0815", "Firmware Version : 2.04", "A0815", "2.04"},
        {true, "", "", "Serial : none", "Firmwarestand : Unknown", "none", "Unknown"},
        {true, "A0815", "2.04", "Serial : A0815", "Firmwarestand : 2.04", "A0815", "2.04"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.serialLine.toStdString() + (r.language ? " language" : " English"));
        if (r.language) useLanguage();
        const frmVeloMiners& f = show("Unknown", "", r.serial, r.firmware);
        EXPECT_EQ(f.lblSerialNumber->text(), r.serialLine);
        EXPECT_EQ(f.lblFirmwareVersion->text(), r.firmwareLine);
        EXPECT_EQ(settings::SerialNumber[kSlot], r.serialKept);
        EXPECT_EQ(settings::FirmwareVersion[kSlot], r.firmwareKept);
    }
}

// What a logger named itself shows as those characters, never as markup.
TEST_F(ModelSheet, TheLoggersOwnTextsShowAsTheyStand) {
    const frmVeloMiners& f = show("VX422", "", "<b>x</b>", "<i>4</i>&amp;");
    for (const auto& [label, text] :
         {std::pair{f.lblSerialNumber, QStringLiteral("Serial : <b>x</b>")},
          std::pair{f.lblFirmwareVersion, QStringLiteral("Firmware Version : <i>4</i>&amp;")}}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(label->text(), text);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        // Drawn as markup it would be only as wide as "Serial : x".
        EXPECT_GE(label->sizeHint().width(), label->fontMetrics().horizontalAdvance(text));
    }
}

// The window's own opening keeps what the sheet completed: the labels show it, and OK
// stores it (the model with its series, "none" for no serial, "Unknown" for no firmware).
TEST_F(ModelSheet, TheOpeningKeepsWhatTheSheetCompletedAndOkStoresIt) {
    settings::PortOrAddress[kSlot] = "4";
    settings::Model[kSlot] = "VX722";
    settings::BaudOrPhone[kSlot] = "9600";
    settings::StopBits[kSlot] = "1";
    settings::LoggerKey[kSlot] = "::9";
    settings::SettingsRecords[kSlot] = settings::BuildVeloMinerRecord(kSlot);
    modIdentify::SeriesText[kSlot] = "2";

    const QPointer<frmVeloMiners> window = ShowVeloMinerForm(kSlot);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->lblModel->text(), "Model : VX722 Series 2");
    EXPECT_EQ(window->lblSerialNumber->text(), "Serial : none");
    EXPECT_EQ(window->lblFirmwareVersion->text(), "Firmware Version : Unknown");
    window->cmdOk->click();

    // found.ini's one line: the record as OK stored it.
    const QString line = QString::fromUtf8(home.readFile("found.ini"));
    const QStringList fields = line.mid(line.indexOf('=') + 1).split(',');
    ASSERT_GT(fields.size(), 75) << line.toStdString();
    EXPECT_EQ(fields[1], "VX722 Series 2");
    EXPECT_EQ(fields[2], "none");
    EXPECT_EQ(fields[75], "Unknown");
}

// What the next save stores as the model: completed with the series when it is known,
// and never ending in the blank of " Series " when it is not.
TEST_F(ModelSheet, TheRecordKeepsTheModelWithoutATrailingBlank) {
    const struct {
        QString model, series, field;
    } rows[] = {
        {"VX722", "", "VX722"},           {"VX72", "", "VX72"},
        {"VX722", "2", "VX722 Series 2"}, {"VX937 Series 3", "", "VX937 Series 3"},
        {"VX422", "", "VX422"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.model.toStdString() + " / " + r.series.toStdString());
        show(r.model, r.series);
        const QStringList fields = settings::BuildVeloMinerRecord(kSlot).split(',');
        ASSERT_GT(fields.size(), 2);
        EXPECT_EQ(fields[1], r.field);
        EXPECT_FALSE(fields[1].endsWith(' '));
    }
}

// The opener's picture of each model family: the model text's first four letters for a
// four-letter model or an older one stored with its series, else its first five.
TEST_F(ModelSheet, EachModelFamilyShowsItsOwnPicture) {
    const struct {
        QString model;
        int picture;  // 0 = none, the control hidden
    } rows[] = {
        {"VX72", 1},
        {"VX72 Series 1", 1},
        {"VX722", 2},
        {"VX722 Series 2", 2},
        {"VX727 Series 3", 3},
        {"VX737", 4},
        {"VX922", 5},
        {"VX927 Series 2", 6},
        {"VX937 Series 3", 7},
        {"VX422", 8},
        {"VX73 Series 2", 9},
        {"Unknown", 10},
        {"VX76 Series 1", 11},
        {"VX42", 12},
        {"VX43", 13},
        {"VX47", 14},
        {"", 0},
        {"vx722 Series 2", 0},
        {"VX7", 0},
        {"Model X", 0},
    };
    auto* f = new frmVeloMiners(kSlot);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.model.toStdString());
        f->ShowModelPicture("VX722");  // a picture shown before is replaced or hidden
        f->ShowModelPicture(r.model);
        EXPECT_EQ(f->imgVeloMiners->isHidden(), r.picture == 0);
        const QImage shown = f->imgVeloMiners->pixmap().toImage();
        if (r.picture == 0)
            EXPECT_TRUE(shown.isNull());
        else
            EXPECT_EQ(shown, modModelPictures::ModelPicture(r.picture).toImage());
    }
}

TEST_F(ModelSheet, TheFourteenPicturesAreDrawnAndAllDiffer) {
    QList<QImage> pictures;
    for (int n = 1; n <= modModelSheet::kPictures; ++n) {
        const QImage image = modModelPictures::ModelPicture(n).toImage();
        ASSERT_EQ(image.size(), modModelPictures::kPictureSize) << n;
        // Something is drawn in the middle of the case.
        EXPECT_GT(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 0) << n;
        for (int other = 0; other < pictures.size(); ++other)
            EXPECT_NE(image, pictures[other]) << n << " and " << other + 1;
        pictures.append(image);
    }
    EXPECT_TRUE(modModelPictures::ModelPicture(0).isNull());
    EXPECT_TRUE(modModelPictures::ModelPicture(15).isNull());
    // Sharp on a screen of twice the density.
    const QPixmap sharp = modModelPictures::ModelPicture(2, 2.0);
    EXPECT_EQ(sharp.size(), modModelPictures::kPictureSize * 2);
    EXPECT_EQ(sharp.deviceIndependentSize().toSize(), modModelPictures::kPictureSize);
}

}  // namespace
