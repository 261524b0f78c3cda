/*
 * Tests how found.ini becomes logger slots. LoadLoggerList reads the file and fills slots, all of
 * them, the one whose key is "::n", or those whose description matches an argument, and hands
 * program or command lines to the control panel instead. ParseVeloMinerSettings then splits a
 * slot's record into per-field tables. Helpers build records by field number (Logger, FullRecord),
 * and TableFields turns a slot's tables back into field order, so a parse can be compared with the
 * record field by field. Further tests cover the 50-slot limit, damaged records and their reports,
 * line breaks inside fields, and stray commas in free text.
 */
#include "platform/PasswordProtection.h"
#include "tests/unload_support/UnloadTestSupport.h"
#include "unload/support/modFoundIni.h"
#include "unload/support/modOptions.h"
#include "unload/support/modVeloMinerSettings.h"

namespace {

using namespace unloadtest;
namespace vms = modVeloMinerSettings;

// A logger of found.ini: its key and description.
Record Logger(const QString& key, const QString& description,
              const QString& model = QStringLiteral("VX422")) {
    // Sets port "3", the model, serial settings in fields 3 to 7, description 74, key 76 and
    // time-out 92 to "10"; every other field is left unset.
    return Record()
        .set(0, QStringLiteral("3"))
        .set(1, model)
        .set(3, QStringLiteral("9600"))
        .set(4, QStringLiteral("N"))
        .set(5, QStringLiteral("8"))
        .set(6, QStringLiteral("1"))
        .set(7, QStringLiteral("NOFC"))
        .set(74, description)
        .set(76, key)
        .set(92, QStringLiteral("10"));
}

// The slot's tables by record field number; the fields kohaul does not read stay "".
QStringList TableFields(int slot) {
    const int s = slot;
    // Fields are numbered 0 to 92. Fields this does not fill, such as 2, 68, 72, 75 and 91, stay
    // empty, so the comparison never depends on them.
    QStringList f(93);
    f[0] = vms::PortOrAddress[s];
    f[1] = vms::Model[s];
    f[3] = vms::BaudOrPhone[s];
    f[4] = vms::ParityOrModemInit[s];
    f[5] = vms::DataBitsOrModemBaud[s];
    f[6] = vms::StopBits[s];
    f[7] = vms::FlowControl[s];
    // Five number rows of kRow values start at fields 8, 20, 32, 44 and 56; the first one spans
    // fields 8 to 19.
    const std::pair<int, const vms::NumberRow*> rows[] = {{8, &vms::ScheduleSelected[s]},
                                                          {20, &vms::UlastMode[s]},
                                                          {32, &vms::CsvOutput[s]},
                                                          {44, &vms::HtmlOutput[s]},
                                                          {56, &vms::HtmlRows[s]}};
    for (const auto& [first, row] : rows)
        for (int i = 0; i < vms::kRow; ++i)
            f[first + i] = QString::number((*row)[i]);
    f[69] = QString::number(vms::EmailAfterUnload[s]);
    f[70] = QString::number(vms::FtpAfterUnload[s]);
    f[71] = vms::OutputDir[s];
    f[73] = vms::LoggerPassword[s];
    f[74] = vms::Description[s];
    f[76] = vms::LoggerKey[s];
    f[77] = vms::RunAfterUnload[s];
    f[78] = vms::CommandAfterUnload[s];
    f[79] = vms::MdbOutput[s];
    for (int i = 0; i < vms::kRow; ++i)
        f[80 + i] = vms::MdbTableNames[s][i];
    f[92] = QString::number(vms::ConnectionTimeout[s]);
    return f;
}

// A record with every field kohaul reads set, each to a value of its own.
Record FullRecord(const QString& tag, int number) {
    // Each row has the number in its first, third and last places, so a row read one field off
    // shows at once. The time-out is number plus 10, so 3 gives 13.
    Record r = Logger(QStringLiteral("::") + QString::number(number), QStringLiteral("Site_") + tag);
    for (const int first : {8, 20, 32, 44, 56})
        r.row(first, {number, 0, number, 1, 0, 1, 0, 1, 0, 1, 0, number});
    r.set(2, QStringLiteral("SN") + tag)
        .set(68, QStringLiteral("1"))
        .set(69, QString::number(number))
        .set(70, QString::number(number))
        .set(71, QStringLiteral("/home/op/") + tag + QLatin1Char('/'))
        .set(72, QStringLiteral("0"))
        .set(73, QStringLiteral("pw-") + tag)
        .set(75, QStringLiteral("5.12"))
        .set(77, QStringLiteral("/opt/after-") + tag)
        .set(78, QStringLiteral("STATUS") + tag)
        .set(79, QString::number(number % 2))
        .set(92, QString::number(number + 10));
    for (int i = 0; i < vms::kRow; ++i)
        r.set(80 + i, QStringLiteral("T%1_").arg(i) + tag);
    return r;
}

// Fixture that writes found.ini into the test's home folder and reads back which slots a load
// filled.
class LoggerList : public UnloadTest {
protected:
    // Line n holds the key "::n" and the description "Site_n", except where the test
    // says otherwise.
    void WriteFoundIni(int lines, const QMap<int, QString>& special = {}) {
        // Line n holds the key "::n"; an entry in special replaces that whole line with its text.
        QStringList text;
        for (int n = 1; n <= lines; ++n)
            text << special.value(
                n, Logger(QStringLiteral("::%1").arg(n), QStringLiteral("Site_%1").arg(n)).line(n));
        // Lines are joined and ended with "\r\n", so the last record is followed by a line break
        // too.
        home.writeFile(QStringLiteral("found.ini"), (text.join(QStringLiteral("\r\n")) + "\r\n").toUtf8());
    }
    // Slots from 1 to kSlots whose stored record is not empty, in ascending order.
    QList<int> FilledSlots() const {
        QList<int> slots;
        for (int s = 1; s <= vms::kSlots; ++s)
            if (!vms::SettingsRecords[s].isEmpty()) slots << s;
        return slots;
    }
    // The arguments must be set before LoadLoggerList runs, since it reads them while choosing the
    // slots.
    bool Load(const QStringList& arguments) {
        modFoundIni::SetProgramArguments(arguments);
        return modFoundIni::LoadLoggerList();
    }
};

// No argument fills every slot; a key or a description fills only the matching slot. An unmatched
// key or description leaves all empty and raises one critical box.
TEST_F(LoggerList, CommandLineSelectsTheLoggers) {
    modOptions::ShowMessages = true;
    struct Case {
        QStringList arguments;
        QList<int> slots;
        const char* box;  // nullptr: none
    };
    const QString hidden = Logger(QStringLiteral("::1"), QStringLiteral("Hidden")).line(5);
    const QString twelve = Logger(QStringLiteral("::12"), QStringLiteral("Twelve")).line(2);
    const Case cases[] = {
        {{}, {1, 2, 3, 4, 5, 6, 7}, nullptr},
        {{QStringLiteral("::7")}, {7}, nullptr},
        {{QStringLiteral("\"::7\"")}, {7}, nullptr},
        {{QStringLiteral("site_4")}, {4}, nullptr},
        // A bare path counts as no argument.
        {{QStringLiteral("/home/op/data/A.csv")}, {1, 2, 3, 4, 5, 6, 7}, nullptr},
        // Part of a description, or another field, is no description.
        {{QStringLiteral("Site")}, {}, "No veloMiners with [Site] as the Description were found.     "},
        {{QStringLiteral("VX422")}, {}, "No veloMiners with [VX422] as the Description were found.     "},
        {{QStringLiteral("::99")}, {}, "Could not find veloMiner ID [99].     "},
        {{QStringLiteral("::1234")}, {}, "Could not find veloMiner ID [123].     "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        vms::ResetAllSlots();
        boxes.clear();
        modOptions::UnloadAll = true;
        WriteFoundIni(7);
        EXPECT_TRUE(Load(c.arguments));
        EXPECT_EQ(FilledSlots(), c.slots);
        EXPECT_EQ(modFoundIni::CommandLineRun, !c.arguments.isEmpty());
        // Any argument sets CommandLineRun, but only a path starting with "/" keeps UnloadAll set.
        EXPECT_EQ(modOptions::UnloadAll, c.arguments.isEmpty() || c.arguments[0].startsWith(QLatin1Char('/')))
            << "a description or key clears UnloadAll";
        if (!c.box) {
            EXPECT_TRUE(boxes.boxes().empty());
            continue;
        }
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].text, QLatin1String(c.box));
        EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral(" veloMiner KoHaul"));
        EXPECT_EQ(boxes.boxes()[0].iconName(), QStringLiteral("critical"));
    }
    // None of these cases may start the control panel or end the run.
    EXPECT_TRUE(launcher.launches().empty());
    EXPECT_TRUE(ends.empty());

    // "::1" is the logger whose key is "::1", not the first line holding the text "::1".
    vms::ResetAllSlots();
    WriteFoundIni(7, {{2, twelve}, {5, hidden}});
    EXPECT_TRUE(Load({QStringLiteral("::1")}));
    EXPECT_EQ(FilledSlots(), QList<int>{1});
    WriteFoundIni(
        7, {{1, Logger(QStringLiteral("::9"), QStringLiteral("Nine")).line(1)}, {2, twelve}, {5, hidden}});
    vms::ResetAllSlots();
    EXPECT_TRUE(Load({QStringLiteral("::1")}));
    EXPECT_EQ(FilledSlots(), QList<int>{5});
    EXPECT_EQ(vms::Description[5], QStringLiteral("Hidden"));
}

// Arguments naming a program or a command are joined by spaces, stripped of quotes, and passed as
// one argument to kohaulop in the app folder; the run ends with code 0 and Load returns false with
// no slot filled.
TEST_F(LoggerList, ProgramAndCommandLinesGoOnToTheControlPanel) {
    WriteFoundIni(3);
    const QStringList handedOn[] = {
        {QStringLiteral("::3"), QStringLiteral("/home/op/programs/pump.prg")},
        {QStringLiteral("::3 %STATUS1%")},
        {QStringLiteral("\"::3"), QStringLiteral("%DIRJOBS\"")},
    };
    for (const QStringList& arguments : handedOn) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        launcher.clear();
        ends.clear();
        EXPECT_FALSE(Load(arguments));
        ASSERT_EQ(launcher.launches().size(), 1u);
        const platform::Launch& launch = launcher.launches()[0];
        EXPECT_TRUE(launch.program.endsWith(QStringLiteral("/kohaulop")));
        EXPECT_EQ(launch.arguments, QStringList{arguments.join(QLatin1Char(' ')).remove(QLatin1Char('"'))})
            << "one argument, never a shell line";
        EXPECT_EQ(launch.workingFolder, home.appPath());
        EXPECT_EQ(launch.style, platform::WindowStyle::MinimizedWithFocus);
        EXPECT_EQ(ends, std::vector<int>{0});
        EXPECT_TRUE(FilledSlots().isEmpty());
    }
}

TEST_F(LoggerList, LimitsOfTheFileAndItsLines) {
    // At most 50 slots: a key on line 51 is not found, and the whole list stops at 50.
    WriteFoundIni(51);
    EXPECT_TRUE(Load({QStringLiteral("::51")}));
    EXPECT_TRUE(FilledSlots().isEmpty());
    EXPECT_TRUE(boxes.boxes().empty()) << "ShowMessages is off";
    EXPECT_TRUE(Load({}));
    EXPECT_EQ(FilledSlots().size(), 50);

    // A line without "=" in its first 22 characters takes its slot but leaves it as it was.
    vms::ResetAllSlots();
    modOptions::ShowMessages = true;
    // The prefix pushes the "=" past the first 22 characters, so this line is skipped though it
    // holds key "::2".
    const QString bare =
        QStringLiteral("a line holding the key ") + Logger(QStringLiteral("::2"), QString()).text();
    WriteFoundIni(3, {{2, bare}});
    EXPECT_TRUE(Load({QStringLiteral("::2")}));
    EXPECT_TRUE(FilledSlots().isEmpty());
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("Could not find veloMiner ID [2].     "));

    // No found.ini: the control panel takes over.
    QFile::remove(home.file(QStringLiteral("found.ini")));
    // Without found.ini the control panel is started with no arguments and the run ends with code
    // 3.
    EXPECT_FALSE(Load({}));
    ASSERT_EQ(launcher.launches().size(), 1u);
    EXPECT_TRUE(launcher.launches()[0].arguments.isEmpty());
    EXPECT_EQ(ends, std::vector<int>{3}) << "nothing set up to unload";
}

// The model keeps what comes before " Series" and is otherwise taken whole. An address with ":"
// makes an Ethernet link split into IP and port, even with a phone number in field 3. A port
// number with a dialling string in field 3 makes a Dialup link.
TEST_F(LoggerList, RecordParseDerivesModelLinkAndPassword) {
    struct Case {
        Record record;
        const char* model;
        links::LinkType link;
        const char* ip;
        const char* ipPort;
    };
    using enum links::LinkType;
    const Case cases[] = {
        {Logger(QStringLiteral("::1"), QStringLiteral("A"), QStringLiteral("VX722 Series 1")), "VX722", RS232,
         "", ""},
        {Logger(QStringLiteral("::1"), QStringLiteral("A"), QStringLiteral("VX72 Series 2")), "VX72", RS232,
         "", ""},
        {Logger(QStringLiteral("::1"), QStringLiteral("A"), QStringLiteral("VX422")), "VX422", RS232, "", ""},
        {Logger(QStringLiteral("::1"), QStringLiteral("A"), QStringLiteral("VX722 with a EXU")),
         "VX722 with a EXU", RS232, "", ""},
        {Record()
             .set(0, QStringLiteral("192.168.1.20:4001"))
             .set(1, QStringLiteral("VX43"))
             .set(92, QStringLiteral("7")),
         "VX43", Ethernet, "192.168.1.20", "4001"},
        {Record()
             .set(0, QStringLiteral("2"))
             .set(3, QStringLiteral("0,5551234"))
             .set(4, QStringLiteral("ATQ0|V1")),
         "", Dialup, "", ""},
        {Record().set(0, QStringLiteral("host:23")).set(3, QStringLiteral("5551234")), "", Ethernet, "host",
         "23"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record.text().left(40).toStdString());
        vms::ResetAllSlots();
        // The record goes into slot 4 and the parse fills that slot's tables.
        vms::SettingsRecords[4] = c.record.text();
        vms::ParseVeloMinerSettings(4);
        EXPECT_EQ(vms::Model[4], QLatin1String(c.model));
        EXPECT_EQ(vms::VeloMinerLinkType[4], c.link);
        EXPECT_EQ(vms::IpAddress[4], QLatin1String(c.ip));
        EXPECT_EQ(vms::IpPort[4], QLatin1String(c.ipPort));
    }
    // This value is from the last case: field 3 of the "host:23" record.
    EXPECT_EQ(vms::BaudOrPhone[4], QStringLiteral("5551234"));

    // "|" in fields 3 and 4 is ",", the password field is opened, rows are numbers.
    vms::ResetAllSlots();
    // The password field is stored through ProtectPassword and must come back as the plain text.
    vms::SettingsRecords[9] = Record()
                                  .set(0, QStringLiteral("5"))
                                  .set(3, QStringLiteral("0|5551234"))
                                  .set(4, QStringLiteral("ATQ0|V1"))
                                  .row(8, {1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1})
                                  .row(32, {0, 1})
                                  .row(56, {100, 25})
                                  .set(69, QStringLiteral("1"))
                                  .set(71, QStringLiteral("/home/op/veloMiner/"))
                                  .set(73, platform::ProtectPassword(QStringLiteral("pit-gate")))
                                  .set(74, QStringLiteral("North_Pit"))
                                  .set(79, QStringLiteral("1"))
                                  .set(80, QStringLiteral("Levels"))
                                  .set(92, QStringLiteral("12"))
                                  .text();
    vms::ParseVeloMinerSettings(9);
    EXPECT_EQ(vms::BaudOrPhone[9], QStringLiteral("0,5551234"));
    EXPECT_EQ(vms::ParityOrModemInit[9], QStringLiteral("ATQ0,V1"));
    EXPECT_EQ(vms::VeloMinerLinkType[9], links::LinkType::Dialup);
    EXPECT_EQ(vms::ScheduleSelected[9], (vms::NumberRow{1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(vms::CsvOutput[9][1], 1);
    EXPECT_EQ(vms::HtmlRows[9][0], 100);
    EXPECT_EQ(vms::EmailAfterUnload[9], 1);
    EXPECT_EQ(vms::OutputDir[9], QStringLiteral("/home/op/veloMiner/"));
    EXPECT_EQ(vms::LoggerPassword[9], QStringLiteral("pit-gate"));
    EXPECT_EQ(vms::Description[9], QStringLiteral("North_Pit"));
    EXPECT_EQ(vms::MdbOutput[9], QStringLiteral("1"));
    EXPECT_EQ(vms::MdbTableNames[9][0], QStringLiteral("Levels"));
    EXPECT_EQ(vms::ConnectionTimeout[9], 12);

    // What a record does not hold keeps its earlier value: an empty time-out, the fields
    // of a record cut short; the address of a network logger does not outlive it.
    vms::SettingsRecords[9] = Record().set(0, QStringLiteral("6")).row(8, {0, 0, 1}).text().left(60);
    vms::ParseVeloMinerSettings(9);
    EXPECT_EQ(vms::PortOrAddress[9], QStringLiteral("6"));
    EXPECT_EQ(vms::ScheduleSelected[9][0], 0) << "fields 8 to 19 are in the cut record";
    EXPECT_EQ(vms::ScheduleSelected[9][11], 1) << "an empty number field keeps the earlier value";
    EXPECT_EQ(vms::Description[9], QStringLiteral("North_Pit"));
    EXPECT_EQ(vms::ConnectionTimeout[9], 12);
    EXPECT_EQ(vms::VeloMinerLinkType[9], links::LinkType::RS232) << "the cut record has no phone number";
    // After an address record, the plain port record's parse must clear the IP address the first
    // parse set, while IsNetworkAddress is expected true.
    vms::SettingsRecords[9] = Record().set(0, QStringLiteral("a:1")).text();
    vms::ParseVeloMinerSettings(9);
    vms::SettingsRecords[9] = Record().set(0, QStringLiteral("1")).text();
    vms::ParseVeloMinerSettings(9);
    EXPECT_TRUE(vms::IsNetworkAddress[9]);
    EXPECT_EQ(vms::IpAddress[9], QString());
}

// A record is read where its fields stand; one that cannot be read, or a line whose
// number is longer than a line can hold, is marked with the reason, and the run reports
// it by its slot. A time-out below zero is no time-out.
TEST_F(LoggerList, DamagedRecordsAreMarkedAndTimeOutsBelowZeroAreNone) {
    // A sound record's key "::n" and description "Site_n".
    auto logger = [](int n) {
        return Logger(QStringLiteral("::%1").arg(n), QStringLiteral("Site_%1").arg(n));
    };
    // 500 extra ",x" fields after the last field.
    const QString surplus = QStringLiteral(",x").repeated(500);
    const struct {
        const char* name;
        QString line;
        int timeout;
        const char* damage;      // "" when the record can be read
        const char* named = "";  // the logger as the report names it, as far as its record tells
    } cases[] = {
        {"a sound record", logger(1).line(1), 10, ""},
        {"a time-out below zero", logger(2).set(92, QStringLiteral("-5")).line(2), 0, ""},
        {"surplus fields at the end", logger(3).line(3) + surplus, 10, ""},
        {"surplus fields and a time-out below zero",
         logger(4).set(92, QStringLiteral("-5")).line(4) + surplus, 0, ""},
        {"a record cut short", logger(5).line(5).left(40), 0, "its record ends before its last field",
         "VX422"},
        {"fields that cannot be told apart",
         logger(6).set(92, QStringLiteral("abc")).line(6) + QStringLiteral(",x,y"), 0,
         "its fields cannot be told apart", "VX422"},
        {"a line number too long for the line", QStringLiteral("99999veloMinerSettings=") + logger(7).text(),
         10, "the text \"99999\" before veloMinerSettings= is longer than a line number can be", "Site_7"},
    };
    QMap<int, QString> lines;
    for (int n = 1; n <= 7; ++n)
        lines[n] = cases[n - 1].line;
    WriteFoundIni(7, lines);
    ASSERT_TRUE(Load({}));
    EXPECT_EQ(FilledSlots(), (QList<int>{1, 2, 3, 4, 5, 6, 7}));
    for (int n = 1; n <= 7; ++n) {
        const auto& c = cases[n - 1];
        SCOPED_TRACE(c.name);
        const int s = n;
        EXPECT_EQ(vms::ConnectionTimeout[s], c.timeout);
        // Line damage, when present, takes precedence over record damage, as it does in the
        // report.
        const QString damage = vms::LineDamage[s].isEmpty() ? vms::RecordDamage[s] : vms::LineDamage[s];
        EXPECT_EQ(damage, QLatin1String(c.damage));
        if (damage.isEmpty()) {
            EXPECT_EQ(vms::Description[s], QStringLiteral("Site_%1").arg(n));
        }
        boxes.clear();
        modOptions::ShowMessages = true;
        // ReportIfDamaged returns true and shows one box exactly when the slot has damage.
        EXPECT_EQ(modFoundIni::ReportIfDamaged(n), !damage.isEmpty());
        if (damage.isEmpty()) {
            EXPECT_TRUE(boxes.boxes().empty());
            continue;
        }
        ASSERT_EQ(boxes.boxes().size(), 1u);
        // For slot 5 this reads "The settings of veloMiner 5 (VX422) in found.ini are damaged (its
        // record ends before its last field) : it is not unloaded.", with five spaces after it in
        // the box.
        const QString text = QStringLiteral("The settings of veloMiner %1 (%2) in found.ini are damaged (")
                                 .arg(n)
                                 .arg(QLatin1String(c.named)) +
                             damage + QStringLiteral(") : it is not unloaded");
        EXPECT_EQ(boxes.boxes()[0].text, text + QStringLiteral(".     "));
        EXPECT_EQ(boxes.boxes()[0].iconName(), QStringLiteral("critical"));
    }

    // The key of a record with surplus fields at its end is found where it stands.
    vms::ResetAllSlots();
    boxes.clear();
    // The surplus fields do not hide key "::3": the key is read from field 76, where it stands.
    EXPECT_TRUE(Load({QStringLiteral("::3")}));
    EXPECT_EQ(FilledSlots(), QList<int>{3});
    EXPECT_TRUE(boxes.boxes().empty());
}

// A line break typed into a field (found.ini changed by hand) ends the record's line there:
// the record is taken whole again from the lines after it, keeps its slot and is named by
// its key too, and is refused with the field named; the loggers after it keep theirs.
TEST_F(LoggerList, ARecordALineBreakCutIsJoinedAndRefused) {
    const struct {
        const char* name;
        Record record;
        const char* damage;
    } cases[] = {
        {"the description", Logger(QStringLiteral("::2"), QStringLiteral("Pond\r\nSite")),
         "its description holds a line break"},
        {"the parity of a serial line",
         Logger(QStringLiteral("::2"), QStringLiteral("Pond")).set(4, QStringLiteral("N\nE")),
         "its parity holds a line break"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The line break inside a field splits record 2 across two lines of the file; the load
        // must join them back into one record.
        WriteFoundIni(3, {{2, c.record.line(2)}});
        // Both a full load and a load by key must give the same damage and key for slot 2.
        for (const QStringList& arguments : {QStringList(), QStringList{QStringLiteral("::2")}}) {
            vms::ResetAllSlots();
            ASSERT_TRUE(Load(arguments));
            // Slot 3 still holds logger 3, so the record's second line was not taken as a logger
            // of its own.
            EXPECT_EQ(FilledSlots(), arguments.isEmpty() ? (QList<int>{1, 2, 3}) : QList<int>{2});
            EXPECT_EQ(vms::LineDamage[2], QLatin1String(c.damage));
            EXPECT_EQ(vms::LoggerKey[2], QStringLiteral("::2"));
            if (arguments.isEmpty()) {
                EXPECT_EQ(vms::Description[3], QStringLiteral("Site_3"))
                    << "the rest of the record is no logger";
            }
        }
    }
}

// Fields 0 to 70 match the sound record and field 92 does too. Fields 71 to 91 are empty except
// key 76, taken from the sound record, and MdbOutput 79, which keeps the slot's earlier value.
TEST_F(LoggerList, AStrayCommaInFreeTextShiftsNoFieldIntoAnotherTable) {
    // An older file kept the "," of free text. As in the control panel: the fields before
    // the first free-text field (71) are read from the front, ConnectionTimeout (92) from
    // the back; the free text in between is emptied, the key (76) is found by its form, and
    // MdbOutput (79) keeps its earlier value.
    const Record golden = FullRecord(QStringLiteral("gold"), 3);
    const QList<QList<std::pair<int, QString>>> damages = {
        {{71, QStringLiteral("/data,x/")}},
        {{74, QStringLiteral("North,Pit")}},
        {{77, QStringLiteral("run,me,now")}},
        {{91, QStringLiteral(",")}},
        {{71, QStringLiteral("/a,b/")}, {73, QStringLiteral("p,w")}, {84, QStringLiteral("x,,y")}},
    };
    // Slot 7 parses the undamaged record to give the field values a sound parse yields.
    vms::SettingsRecords[7] = golden.text();
    vms::ParseVeloMinerSettings(7);
    const QStringList sound = TableFields(7);
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.front().first);
        // Filling slot 6 from a different record first means every field the damaged parse leaves
        // alone keeps a known earlier value.
        vms::SettingsRecords[6] = FullRecord(QStringLiteral("old"), 6).text();
        vms::ParseVeloMinerSettings(6);
        const QStringList earlier = TableFields(6);

        Record damaged = golden;
        for (const auto& [field, text] : damage)
            damaged.set(field, text);
        vms::SettingsRecords[6] = damaged.text();
        // More than 93 commas proves the damage added separators, so the fields really are
        // shifted.
        ASSERT_GT(vms::SettingsRecords[6].count(QLatin1Char(',')), 93);
        vms::ParseVeloMinerSettings(6);

        QStringList expected = sound.mid(0, 71);
        for (int k = 71; k <= 91; ++k)
            expected << (k == 76 ? sound[k] : k == 79 ? earlier[k] : QString());
        expected << sound[92];
        EXPECT_EQ(TableFields(6), expected);
        // FullRecord number 3 sets the time-out to 3 plus 10, and it must still be read from the
        // back.
        EXPECT_EQ(vms::ConnectionTimeout[6], 13);
        // Port "3" and baud "9600" from the undamaged fields keep the link serial.
        EXPECT_EQ(vms::VeloMinerLinkType[6], links::LinkType::RS232);
    }
}

}  // namespace
