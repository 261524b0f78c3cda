/*
 * Checks how a logger slot's settings record moves between the comma-separated text in
 * SettingsRecords and found.ini, the per-slot tables of modVeloMinerSettings, and the settings
 * window. ParseVeloMinerSettings splits a slot's record into the tables; SaveVeloMinerSettings
 * builds the record back from the tables and the window's values and writes found.ini. The helpers
 * read the tables back in record order, turn them into window values, and make an earlier record,
 * so a test can see which fields a parse left untouched. Tests cover the exact round trip, the
 * model's series, link types, short and damaged records, text the record cannot hold, password
 * protection, and saves during a deletion or an add.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <functional>

#include "library/modAppPath.h"
#include "library/modFoundIni.h"
#include "library/modVeloMinerSettings.h"
#include "options/loggers/frmVeloMiners.h"
#include "options/panel/frmOptions.h"
#include "platform/Dialogs.h"
#include "platform/PasswordProtection.h"
#include "tests/library/SettingsTestSupport.h"

using namespace modVeloMinerSettings;
using settingstest::JobLoggerFields;
using settingstest::Record;
using settingstest::SettingsTest;

namespace {

// The texts of one slot's tables in field order, as the record holds them.
QStringList TableFields(int slot) {
    // The same order as fields 0 to 7 of the record.
    QStringList f{PortOrAddress[slot],     Model[slot],
                  SerialNumber[slot],      BaudOrPhone[slot],
                  ParityOrModemInit[slot], DataBitsOrModemBaud[slot],
                  StopBits[slot],          FlowControl[slot]};
    // Five tables of 12 elements each, giving fields 8 to 67.
    for (const PerSlot<Row>* table : {&ScheduleSelected, &UlastMode, &CsvOutput, &HtmlOutput, &HtmlRows})
        for (const QString& element : (*table)[slot])
            f += element;
    // Fields 68 to 79, with the numeric ones turned back to text.
    f << QString::number(SaveToDisk[slot]) << QString::number(EmailAfterUnload[slot])
      << QString::number(FtpAfterUnload[slot]) << OutputDir[slot] << QString::number(AddedByHand[slot])
      << LoggerPassword[slot] << Description[slot] << FirmwareVersion[slot] << LoggerKey[slot]
      << RunAfterUnload[slot] << CommandAfterUnload[slot] << MdbOutput[slot];
    // Fields 80 to 91; field 92 follows.
    for (const QString& name : MdbTableNames[slot])
        f += name;
    f += ConnectionTimeout[slot];
    return f;
}

// What the settings window shows for the slot: the grid of its series and the boxes.
VeloMinerFormValues WindowOf(int slot) {
    VeloMinerFormValues v;
    // The 12-element grid of the job-based series (the vx422 values) shows every element of the
    // tables.
    for (size_t i = 0; i < 12; ++i) {
        v.vx422Selected[i] = ScheduleSelected[slot][i].toInt();
        v.vx422Ulast[i] = UlastMode[slot][i].toInt();
        v.vx422Csv[i] = CsvOutput[slot][i].toInt();
        v.vx422Html[i] = HtmlOutput[slot][i].toInt();
        v.vx422Records[i] = HtmlRows[slot][i];
    }
    // The grid of the older series has 5 elements and shows the first five of the same tables.
    for (size_t i = 0; i < 5; ++i) {
        v.vx722Selected[i] = v.vx422Selected[i];
        v.vx722Ulast[i] = v.vx422Ulast[i];
        v.vx722Csv[i] = v.vx422Csv[i];
        v.vx722Html[i] = v.vx422Html[i];
        v.vx722Records[i] = v.vx422Records[i];
    }
    v.description = Description[slot];
    v.saveToDisk = SaveToDisk[slot];
    v.sendViaEmail = EmailAfterUnload[slot];
    v.sendViaFtp = FtpAfterUnload[slot];
    return v;
}

// A record of 93 fields that differ from JobLoggerFields in every field and from the
// tables' start values: what a slot held before.
QStringList EarlierFields() {
    QStringList f;
    // The texts "e0" to "e92" (kFields of them), which match no start value and no golden field.
    for (int k = 0; k < kFields; ++k)
        f += QStringLiteral("e%1").arg(k);
    // Fields 68 to 70 and 72 are read as numbers, so they get "2" rather than text a number cannot
    // be read from.
    for (int k : {68, 69, 70, 72})
        f[k] = QStringLiteral("2");
    return f;
}

QStringList FieldsOf(const QString& record) {
    QStringList fields = record.split(QLatin1Char(','));
    // The trailing comma leaves an empty last element, which is checked and dropped.
    EXPECT_EQ(fields.takeLast(), QString()) << "a record ends with \",\"";
    return fields;
}

}  // namespace

TEST_F(SettingsTest, AJobLoggerRecordLandsInEveryTableAndIsRebuiltFromTheWindowUnchanged) {
    const QString stored = platform::ProtectPassword(QStringLiteral("logger pw"));
    QStringList fields = JobLoggerFields(stored);
    fields[3] = QStringLiteral("0|1|555 0100");  // a "|" in field 3 is a ","
    const QString record = Record(fields);
    // 93 fields each followed by one comma, with field 3's own commas written as "|", gives
    // exactly 93 commas.
    ASSERT_EQ(record.count(QLatin1Char(',')), 93);
    SettingsRecords[4] = record;
    ParseVeloMinerSettings(4);

    QStringList expected = fields;
    // Parsing turns "|" back into "," and the stored password back into its plain text.
    expected[3] = QStringLiteral("0,1,555 0100");
    expected[73] = QStringLiteral("logger pw");
    EXPECT_EQ(TableFields(4), expected);
    EXPECT_EQ(VeloMinerLinkType[4], links::LinkType::RS232);

    // The window shows the tables; saving it unchanged writes the same line.
    frmVeloMiners window(4);
    window.setFormValues(WindowOf(4));
    // D is element 3, whose selected value "2" shows as a partly checked box.
    EXPECT_EQ(window.findChild<QCheckBox*>(QStringLiteral("chkVX422D"))->checkState(), Qt::PartiallyChecked);
    // Without window values, the save reads the open window of slot 4.
    SaveVeloMinerSettings(4);
    EXPECT_EQ(SettingsRecords[4], record);
    // found.ini holds a single line for the slot, ended by CR LF.
    EXPECT_EQ(fileLines(QStringLiteral("found.ini")), QStringLiteral("1veloMinerSettings=") + record + "|");
}

TEST_F(SettingsTest, TheWindowsValuesGoIntoTheTablesOfTheLoggersSeries) {
    VeloMinerFormValues v;
    v.vx422Selected.fill(1);
    v.vx422Records.fill(QStringLiteral("422"));
    v.vx722Selected = {1, 0, 2, 0, 1};
    v.vx722Records = {"10", "20", "30", "40", "50"};
    v.description = QStringLiteral("Pond");
    v.saveToDisk = 1;
    v.sendViaEmail = 2;

    struct Case {
        const char* model;
        Row selected;
        QString records0;
    };
    // The older series takes the 5 grid values and writes "0" into elements 5 to 11; the job
    // series takes all 12 ones.
    const Row older{"1", "0", "2", "0", "1", "0", "0", "0", "0", "0", "0", "0"};
    const Row job{"1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1"};
    // The series test is exact: a model in lower case is of the older series.
    for (const Case& c :
         {Case{"VX422", job, "422"}, Case{"VX722 Series 1", older, "10"}, Case{"vx422", older, "10"}}) {
        SCOPED_TRACE(c.model);
        // Each case starts from the slot's start values.
        ClearVeloMinerSlot(2);
        Model[2] = QLatin1String(c.model);
        SaveVeloMinerSettings(2, v);
        EXPECT_EQ(ScheduleSelected[2], c.selected);
        EXPECT_EQ(HtmlRows[2][0], c.records0);
        EXPECT_EQ(Description[2], QStringLiteral("Pond"));
        EXPECT_EQ(EmailAfterUnload[2], 2);
    }
    // An older-series logger in a slot no record filled: "0" in elements 5 to 11 and
    // empty table names in fields 85 to 91.
    const QStringList f = FieldsOf(SettingsRecords[2]);
    EXPECT_EQ(f.mid(13, 7), QStringList(7, QStringLiteral("0")));
    EXPECT_EQ(f.mid(85, 7), QStringList(7, QString()));
}

TEST_F(SettingsTest, AnOlderSeriesSaveWritesBackTheElementsItDoesNotUse) {
    QStringList fields = JobLoggerFields(QString());
    fields[1] = QStringLiteral("VX727 Series 2");
    // Elements 5 to 11 set to "1": an older-series save must write them back as they were, not as
    // "0".
    for (int k = 13; k <= 19; ++k)
        fields[k] = QStringLiteral("1");
    SettingsRecords[1] = Record(fields);
    ParseVeloMinerSettings(1);
    SaveVeloMinerSettings(1, WindowOf(1));
    EXPECT_EQ(SettingsRecords[1], Record(fields));
}

TEST_F(SettingsTest, TheLinkTypeAndAddressComeFromTheLinkFields) {
    struct Case {
        QString port, phone, stopBits;
        links::LinkType type;
        QString address, ipPort;
    };
    using enum links::LinkType;
    const Case cases[] = {
        {"192.168.1.20:4001", "", "", Ethernet, "192.168.1.20", "4001"},
        {"2", "0,5551234", "", Dialup, "", ""},
        {"2", "0,5551234", "1", RS232, "", ""},
        {"logger.example:23", "0,5551234", "", Ethernet, "logger.example", "23"},
        {"4", "", "", RS232, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port.toStdString() + " / " + c.phone.toStdString() + " / " + c.stopBits.toStdString());
        ClearVeloMinerSlot(6);
        QStringList fields = JobLoggerFields(QString());
        fields[0] = c.port;
        // The phone's commas are written as "|", as the record stores them.
        fields[3] = QString(c.phone).replace(QLatin1Char(','), QLatin1Char('|'));
        // Parity, data bits and flow are left empty. With a phone, the stop bits decide between
        // Dialup (none) and RS232 (given); a host:port in field 0 makes Ethernet even when a phone
        // is present.
        fields[4] = fields[5] = fields[7] = QString();
        fields[6] = c.stopBits;
        SettingsRecords[6] = Record(fields);
        ParseVeloMinerSettings(6);
        EXPECT_EQ(VeloMinerLinkType[6], c.type);
        EXPECT_EQ(IpAddress[6], c.address);
        EXPECT_EQ(IpPort[6], c.ipPort);
        EXPECT_EQ(BaudOrPhone[6], c.phone);
    }
}

TEST_F(SettingsTest, ShortOrBrokenRecordsParseWhatIsSoundAndKeepTheRest) {
    // Field 68 empty: SaveToDisk keeps its value.
    QStringList fields = JobLoggerFields(QString());
    fields[68] = QString();
    // Field 69 of JobLoggerFields is "2", so EmailAfterUnload is read as 2 while the empty field
    // 68 leaves SaveToDisk at its earlier 2.
    SaveToDisk[1] = 2;
    SettingsRecords[1] = Record(fields);
    ParseVeloMinerSettings(1);
    EXPECT_EQ(SaveToDisk[1], 2);
    EXPECT_EQ(EmailAfterUnload[1], 2);

    // Cut after field 50: fields 0 to 50 are read, 51 to 92 keep their earlier values.
    SettingsRecords[2] = Record(EarlierFields());
    ParseVeloMinerSettings(2);
    const QStringList earlier = TableFields(2);
    fields = JobLoggerFields(QString());
    fields[0] = QStringLiteral("10.0.0.5:4001");
    // 51 fields each with its comma, then "1" with no closing comma, so field 51 is not taken.
    SettingsRecords[2] = Record(fields.mid(0, 51)) + QStringLiteral("1");
    ParseVeloMinerSettings(2);
    const QStringList read = TableFields(2);
    EXPECT_EQ(read.mid(0, 51), fields.mid(0, 51));
    EXPECT_EQ(read.mid(51), earlier.mid(51)) << "field 51 has no closing \",\"";
    EXPECT_EQ(VeloMinerLinkType[2], links::LinkType::Ethernet);

    // Nothing sound at all: no crash, nothing taken, the link type still set.
    platform::Dialogs::ScriptedResponder responder;
    // Empty text, text with no commas, too many commas, garbled fields, and a very long run of
    // "|".
    for (const QString& junk : {QString(), QStringLiteral("no commas"), QString(400, QLatin1Char(',')),
                                QStringLiteral("||:,,x,99999,"), QString(20000, QLatin1Char('|'))}) {
        ClearVeloMinerSlot(3);
        SettingsRecords[3] = junk;
        ParseVeloMinerSettings(3);
        EXPECT_NE(VeloMinerLinkType[3], links::LinkType::None);
    }
    // Outside slots 1 to 50 nothing changes.
    SettingsRecords[0] = Record(JobLoggerFields(QString()));
    ParseVeloMinerSettings(0);
    SaveVeloMinerSettings(0);
    SaveVeloMinerSettings(51);
    ParseVeloMinerSettings(51);
    EXPECT_TRUE(Model[0].isEmpty());
}

TEST_F(SettingsTest, AStrayCommaInFreeTextShiftsNoFieldIntoAnotherTableAndTheKeyIsKept) {
    // An older writer kept the "," of free text. The fields before the first free-text
    // field (71) are read from the front, ConnectionTimeout (92) from the back; the free
    // text in between cannot be told apart and is emptied, the key (76) is found by its
    // form wherever the shift put it, and the other fixed fields among the free text (72,
    // 75, 79) keep their earlier values. The user is told once per record.
    const std::vector<int> freeText{71, 73, 74, 77, 78, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91};
    const QStringList golden = JobLoggerFields(platform::ProtectPassword(QStringLiteral("logger pw")));
    std::vector<std::vector<std::pair<int, QString>>> cases;
    for (int field : freeText)
        cases.push_back({{field, QStringLiteral("a,b")}});
    // Several fields at once: 1 + 2 + 1 = 4 extra commas.
    cases.push_back(
        {{71, QStringLiteral("/data,x/")}, {77, QStringLiteral("run,me,now")}, {91, QStringLiteral(",")}});
    // The password and the description together, with 1 + 2 = 3 extra commas.
    cases.push_back({{73, QStringLiteral("p,w")}, {74, QStringLiteral("North,,Weir")}});

    platform::Dialogs::ScriptedResponder responder;
    for (const auto& damage : cases) {
        SCOPED_TRACE(damage.front().first);
        // The earlier record is parsed first, so fields the damaged parse must not set can be
        // checked against earlier.
        SettingsRecords[5] = Record(EarlierFields());
        ParseVeloMinerSettings(5);
        const QStringList earlier = TableFields(5);

        QStringList fields = golden;
        for (const auto& [field, text] : damage)
            fields[field] = text;
        SettingsRecords[5] = Record(fields);
        ASSERT_GT(SettingsRecords[5].count(QLatin1Char(',')), kFields);
        responder.clear();
        ParseVeloMinerSettings(5);

        // Fields 0 to 70 come from the front unchanged; from 71 to 91 free text is empty, the key
        // comes from golden and the other fixed fields keep their earlier values; field 92 comes
        // from the back.
        QStringList expected = golden.mid(0, 71);
        for (int k = 71; k <= 91; ++k) {
            const bool isFree = std::find(freeText.begin(), freeText.end(), k) != freeText.end();
            expected += isFree ? QString() : k == 76 ? golden[76] : earlier[k];
        }
        expected += golden[92];
        EXPECT_EQ(TableFields(5), expected);
        EXPECT_EQ(BuildVeloMinerRecord(5).count(QLatin1Char(',')), kFields) << "the next save is sound";
        ASSERT_EQ(responder.boxes().size(), 1u);
        EXPECT_TRUE(responder.boxes()[0].text.startsWith(
            QStringLiteral("The settings of logger 5 (key ::7) in found.ini held a \",\" too many")))
            << responder.boxes()[0].text.toStdString();
        EXPECT_TRUE(responder.boxes()[0].text.contains(QStringLiteral("its key was kept")));
        // found.ini is read again after every change: the same record is not reported twice.
        ParseVeloMinerSettings(5);
        EXPECT_EQ(responder.boxes().size(), 1u);
    }

    // A key the stray "," left in no field of its form: the user hears that too.
    QStringList fields = golden;
    fields[71] = QStringLiteral("a,b");
    // "7" does not have the key's form (as "::7" does), so no field can be taken as the key.
    fields[76] = QStringLiteral("7");
    SettingsRecords[5] = Record(fields);
    responder.clear();
    ParseVeloMinerSettings(5);
    ASSERT_EQ(responder.boxes().size(), 1u);
    EXPECT_TRUE(responder.boxes()[0].text.contains(QStringLiteral("its key could not be found")));
}

// A user's text that holds the record's separator or a line break is never shortened: the
// save stores nothing and names the field. Text from the logger loses them.
TEST_F(SettingsTest, TextFromUsersThatTheRecordCannotHoldIsRefusedNeverShortened) {
    namespace dlg = platform::Dialogs;
    struct Case {
        std::function<void(VeloMinerFormValues&)> edit;
        const char* named;
    };
    const Case cases[] = {
        {[](VeloMinerFormValues& v) { v.description = QStringLiteral("North,Weir"); },
         "the description \"North,Weir\""},
        {[](VeloMinerFormValues& v) { v.vx422Records[0] = QStringLiteral("1,0"); },
         "the Records of schedule A"},
        {[](VeloMinerFormValues&) { RunAfterUnload[1] = QStringLiteral("/opt/run,me"); },
         "the program run after the unload \"/opt/run,me\""},
        {[](VeloMinerFormValues&) { OutputDir[1] = QStringLiteral("/data/a,b/"); }, "the save folder"},
        {[](VeloMinerFormValues&) { CommandAfterUnload[1] = QStringLiteral("STATUS\r\nQ"); },
         "the command sent after the unload"},
        {[](VeloMinerFormValues&) { MdbTableNames[1][3] = QStringLiteral("A,B"); },
         "the database table name of schedule D"},
        {[](VeloMinerFormValues&) { BaudOrPhone[1] = QStringLiteral("0,555\r\n1234"); },
         "the baud rate or phone number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        // found.ini is removed so its absence later shows the refused save wrote nothing.
        QFile::remove(home.file(QStringLiteral("found.ini")));
        SettingsRecords[1] = Record(JobLoggerFields(QString()));
        ParseVeloMinerSettings(1);
        VeloMinerFormValues v = WindowOf(1);
        // Some edits change the window's values and others change the tables directly; either way
        // the save is refused.
        c.edit(v);
        dlg::ScriptedResponder responder;

        const QString refused = SaveVeloMinerSettings(1, v);

        ASSERT_EQ(responder.boxes().size(), 1u);
        EXPECT_EQ(responder.boxes()[0].text, refused);
        EXPECT_EQ(responder.boxes()[0].flags, dlg::vbOKOnly | dlg::vbExclamation);
        EXPECT_TRUE(refused.contains(QLatin1String(c.named))) << refused.toStdString();
        EXPECT_TRUE(refused.contains(QStringLiteral("not saved")));
        // The record and the tables are as the parse left them, with nothing from the window.
        EXPECT_EQ(SettingsRecords[1], Record(JobLoggerFields(QString())));
        EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("found.ini"))));
        EXPECT_EQ(Description[1], QStringLiteral("North_Weir")) << "nothing of the window was taken";
    }

    // The phone number keeps its "," as "|"; the logger's own texts lose what the record
    // cannot hold.
    SettingsRecords[1] = Record(JobLoggerFields(QString()));
    ParseVeloMinerSettings(1);
    // The phone keeps its "," (stored as "|"), while the model, serial number and firmware lose
    // their commas and line breaks: "VX4,22\r\n" is read back as "VX422".
    BaudOrPhone[1] = QStringLiteral("0,5551234");
    Model[1] = QStringLiteral("VX4,22\r\n");
    SerialNumber[1] = QStringLiteral("00,47");
    FirmwareVersion[1] = QStringLiteral("V1,07");
    EXPECT_EQ(SaveVeloMinerSettings(1, WindowOf(1)), QString());
    const QString record = SettingsRecords[1];
    EXPECT_EQ(record.count(QLatin1Char(',')), 93);
    ParseVeloMinerSettings(1);
    EXPECT_EQ(BaudOrPhone[1], QStringLiteral("0,5551234"));
    EXPECT_EQ(Model[1], QStringLiteral("VX422"));
    EXPECT_EQ(SerialNumber[1], QStringLiteral("0047"));
    EXPECT_EQ(FirmwareVersion[1], QStringLiteral("V107"));
    EXPECT_EQ(ConnectionTimeout[1], QStringLiteral("15"));
}

TEST_F(SettingsTest, TheLoggerPasswordIsStoredProtected) {
    // A plain password of an older record is read as it is and stored protected.
    SettingsRecords[1] = Record(JobLoggerFields(QStringLiteral("plainpw")));
    ParseVeloMinerSettings(1);
    EXPECT_EQ(LoggerPassword[1], QStringLiteral("plainpw"));
    SaveVeloMinerSettings(1, WindowOf(1));
    const QString stored = FieldsOf(SettingsRecords[1]).at(73);
    // The "enc1:" prefix marks the protected form.
    EXPECT_TRUE(stored.startsWith(QStringLiteral("enc1:")));
    EXPECT_FALSE(SettingsRecords[1].contains(QStringLiteral("plainpw")));
    EXPECT_FALSE(
        QString::fromUtf8(home.readFile(QStringLiteral("found.ini"))).contains(QStringLiteral("plainpw")));

    // A changed password gets a new stored form; an empty one stays empty.
    LoggerPassword[1] = QStringLiteral("newpw");
    SaveVeloMinerSettings(1, WindowOf(1));
    EXPECT_EQ(platform::UnprotectPassword(FieldsOf(SettingsRecords[1]).at(73)), QStringLiteral("newpw"));
    LoggerPassword[1].clear();
    SaveVeloMinerSettings(1, WindowOf(1));
    EXPECT_EQ(FieldsOf(SettingsRecords[1]).at(73), QString());
}

TEST_F(SettingsTest, ALoggerPasswordThatCannotBeStoredSecurelyIsNotSavedAndTheUserIsTold) {
    namespace dlg = platform::Dialogs;
    SettingsRecords[1] = Record(JobLoggerFields(QString()));
    ParseVeloMinerSettings(1);
    LoggerPassword[1] = QStringLiteral("first");
    SaveVeloMinerSettings(1, WindowOf(1));
    const QString stored = FieldsOf(SettingsRecords[1]).at(73);
    ASSERT_TRUE(stored.startsWith(QStringLiteral("enc1:")));

    // From here on no password can be protected, so each save that brings a new password is
    // refused with a box.
    blockPasswordKey();
    dlg::ScriptedResponder responder;
    // A logger with a stored password keeps it; one without keeps none.
    LoggerPassword[1] = QStringLiteral("second");
    SaveVeloMinerSettings(1, WindowOf(1));
    SettingsRecords[2] = Record(JobLoggerFields(QString()));
    ParseVeloMinerSettings(2);
    LoggerPassword[2] = QStringLiteral("third");
    SaveVeloMinerSettings(2, WindowOf(2));

    // Slot 1 keeps its earlier protected password and slot 2 keeps none; neither new password
    // reaches found.ini.
    EXPECT_EQ(FieldsOf(SettingsRecords[1]).at(73), stored);
    EXPECT_EQ(FieldsOf(SettingsRecords[2]).at(73), QString());
    const QString found = QString::fromUtf8(home.readFile(QStringLiteral("found.ini")));
    EXPECT_FALSE(found.contains(QStringLiteral("second")) || found.contains(QStringLiteral("third")));
    ASSERT_EQ(responder.boxes().size(), 2u) << "one box for each save";
    for (const dlg::Box& box : responder.boxes()) {
        EXPECT_EQ(box.title, QStringLiteral(" veloMiner KoHaul"));
        EXPECT_EQ(box.flags, dlg::vbOKOnly | dlg::vbExclamation);
        EXPECT_TRUE(box.text.contains(QStringLiteral("was not saved")));
    }
}

TEST_F(SettingsTest, ASaveDuringADeletionWritesNoFileAndAnAddSelectsTheNewEntry) {
    SettingsRecords[1] = Record(JobLoggerFields(QString()));
    ParseVeloMinerSettings(1);
    // During a deletion the record is still built, but no file is written.
    modFoundIni::DeletingVeloMiner = true;
    SaveVeloMinerSettings(1, WindowOf(1));
    EXPECT_FALSE(SettingsRecords[1].isEmpty());
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("found.ini"))));
    modFoundIni::DeletingVeloMiner = false;

    QComboBox* list = frmOptions::instance().cbxUnload_VeloMiners;
    list->addItems({"one", "two", "three", "four"});
    list->setCurrentIndex(0);
    // While adding, the save selects the last entry of the list (index 3 of four) and lowers the
    // flag.
    modFoundIni::AddingVeloMiner = true;
    SaveVeloMinerSettings(1, WindowOf(1));
    EXPECT_EQ(list->currentIndex(), 3);
    EXPECT_FALSE(modFoundIni::AddingVeloMiner);
    EXPECT_TRUE(QFile::exists(home.file(QStringLiteral("found.ini"))));
}

TEST_F(SettingsTest, TheSettingsWindowReadsItsNamedControls) {
    frmVeloMiners window(9);
    // Building the window registers it as slot 9's form.
    EXPECT_EQ(VeloMinerForms[9], &window);
    auto box = [&](const char* name) { return window.findChild<QCheckBox*>(QLatin1String(name)); };
    ASSERT_TRUE(box("chkVX422K") && box("chkVX722X") && box("chkVX422Ulast(11)") && box("chkVX722HTML(4)"));
    ASSERT_TRUE(window.findChild<QLineEdit*>(QStringLiteral("txtVX722(4)")));
    // K is element 10, so ScheduleSelected[9][10] becomes "1".
    box("chkVX422K")->setCheckState(Qt::Checked);
    box("chkVX422Ulast(11)")->setTristate(true);
    // A partly checked box is stored as "2".
    box("chkVX422Ulast(11)")->setCheckState(Qt::PartiallyChecked);
    box("chkSendUnloadViaFTP")->setCheckState(Qt::Checked);
    // The text box of element 2 feeds HtmlRows[9][2].
    window.findChild<QLineEdit*>(QStringLiteral("txtVX422(2)"))->setText(QStringLiteral("300"));
    window.txtDescription->setText(QStringLiteral("Lake"));

    Model[9] = QStringLiteral("VX43");
    // Without values, the save reads the named controls of slot 9's window.
    SaveVeloMinerSettings(9);
    EXPECT_EQ(ScheduleSelected[9][10], QStringLiteral("1"));
    EXPECT_EQ(UlastMode[9][11], QStringLiteral("2"));
    EXPECT_EQ(HtmlRows[9][2], QStringLiteral("300"));
    EXPECT_EQ(FtpAfterUnload[9], 1);
    EXPECT_EQ(Description[9], QStringLiteral("Lake"));
}
