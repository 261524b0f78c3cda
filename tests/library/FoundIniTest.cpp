/*
 * Exercises how logger records are kept in found.ini and how the options panel's logger list is
 * built from them, using the SettingsTest fixture's temporary install folder and the global slot
 * tables. Writing puts the filled slots out as lines numbered 1..n in slot order. Reading packs
 * the records back into slots 1 upward and parses each one. RebuildVeloMinerList and
 * AddVeloMinerListEntry fill the combo box from those tables. DeleteVeloMiner confirms, shifts the
 * later slots down, saves, removes the logger's e-mail list and unloads affected windows. Further
 * tests cover how a key names its e-mail list file and settings files with any line end.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <cerrno>
#include <cstring>

#include "library/modEmailList.h"
#include "library/modFoundIni.h"
#include "library/modLanguage.h"
#include "library/modMaintenanceState.h"
#include "library/modOptions.h"
#include "library/modPanelState.h"
#include "library/modVeloMinerSettings.h"
#include "options/loggers/frmVeloMiners.h"
#include "options/panel/frmOptions.h"
#include "platform/Dialogs.h"
#include "tests/library/SettingsTestSupport.h"

using namespace modFoundIni;
using namespace modVeloMinerSettings;
using settingstest::JobLoggerFields;
using settingstest::Record;
using settingstest::SettingsTest;
namespace dlg = platform::Dialogs;

namespace {

// A record of a job-based logger with its own port, description and key.
QString LoggerRecord(const QString& port, const QString& description, int key) {
    // Starts from a complete job-based field list and overrides only the port, description and
    // key. The key takes the "::N" form, which EmailListPath turns into emaillistN.ini.
    QStringList fields = JobLoggerFields(QString());
    fields[0] = port;
    fields[74] = description;
    fields[76] = QStringLiteral("::%1").arg(key);
    return Record(fields);
}

// Returns the combo box texts in display order, so tests can compare the whole list, order
// included, in one check.
QStringList ListEntries() {
    QComboBox* list = frmOptions::instance().cbxUnload_VeloMiners;
    QStringList entries;
    for (int i = 0; i < list->count(); ++i)
        entries += list->itemText(i);
    return entries;
}

}  // namespace

// Slots 2, 3 and 7 leave gaps, so the test can show that numbering follows position among filled
// slots, not the slot index.
TEST_F(SettingsTest, FoundIniNumbersTheFilledSlotsAndReadsThemBackContiguously) {
    SettingsRecords[2] = LoggerRecord("2", "Two", 2);
    SettingsRecords[3] = LoggerRecord("3", "Three", 3);
    SettingsRecords[7] = LoggerRecord("7", "Seven", 7);
    for (int slot : {2, 3, 7})
        ParseVeloMinerSettings(slot);
    WriteFoundIni();
    EXPECT_EQ(fileLines(QStringLiteral("found.ini")), "1veloMinerSettings=" + SettingsRecords[2] +
                                                          "|2veloMinerSettings=" + SettingsRecords[3] +
                                                          "|3veloMinerSettings=" + SettingsRecords[7] + "|");

    // Reading assigns slots by line order, so "Seven" arrives in slot 3 and slot 7 is emptied
    // rather than kept.
    ReadFoundIni();
    EXPECT_EQ(Description[1], QStringLiteral("Two"));
    EXPECT_EQ(Description[2], QStringLiteral("Three"));
    EXPECT_EQ(Description[3], QStringLiteral("Seven"));
    EXPECT_TRUE(SettingsRecords[7].isEmpty());
    EXPECT_TRUE(Description[7].isEmpty()) << "the slot the logger left is cleared";
    // A successful read of records sets the configured flag.
    EXPECT_TRUE(VeloMinerConfigured);
}

// The line number before "veloMinerSettings" plays no part in reading. Matching ignores letter
// case, and lines that are not settings lines are skipped.
TEST_F(SettingsTest, ReadFoundIniTakesSettingsLinesInFileOrderWhateverTheirNumbers) {
    const QString a = LoggerRecord("1", "A", 1), b = LoggerRecord("2", "B", 2), c = LoggerRecord("3", "C", 3);
    // Hand-edited: other numbers, foreign lines, another case, LF line ends, and a line
    // whose number is too long for its "=" to stand where a record's does.
    home.writeFile(QStringLiteral("found.ini"),
                   ("# my loggers\n\n17veloMinerSettings=" + a + "\nsomething else=1\nVELOMINERSETTINGS=" +
                    b + "\r\n0000000000veloMinerSettings=" + LoggerRecord("9", "Long", 9) +
                    "\n3veloMinerSettings=" + c + "\n")
                       .toUtf8());
    // Traced: "17..." goes to slot 1, "VELOMINERSETTINGS=" to slot 2, the long-numbered line to
    // slot 3 and "3..." to slot 4. The comment, blank and foreign lines fill no slot.
    ReadFoundIni();
    EXPECT_EQ(SettingsRecords[1], a);
    EXPECT_EQ(SettingsRecords[2], b);
    EXPECT_EQ(Description[3], QStringLiteral("Long")) << "the record after the tag, as kohaul reads it";
    EXPECT_EQ(SettingsRecords[4], c);
    EXPECT_EQ(Description[4], QStringLiteral("C"));

    // Fifty loggers are taken; the lines past them are kept as they are, and the user is
    // told once.
    platform::Dialogs::ScriptedResponder responder;
    // Builds 55 CRLF settings lines, five more than there are slots, each with its own description
    // so the slot it lands in can be checked.
    QByteArray many;
    for (int n = 1; n <= 55; ++n)
        many += QStringLiteral("%1veloMinerSettings=%2\r\n")
                    .arg(n)
                    .arg(LoggerRecord("1", QString::number(n), n))
                    .toUtf8();
    home.writeFile(QStringLiteral("found.ini"), many);
    ReadFoundIni();
    EXPECT_EQ(Description[1], QStringLiteral("1"));
    EXPECT_EQ(Description[50], QStringLiteral("50"));
    // Writing after an over-full read must reproduce the file byte for byte, so the lines beyond
    // the fiftieth survive the round trip unchanged.
    ASSERT_TRUE(WriteFoundIni());
    EXPECT_EQ(home.readFile(QStringLiteral("found.ini")), many);
    ReadFoundIni();
    // Two reads of the over-full file produce a single message in total.
    EXPECT_EQ(responder.boxes().size(), 1u);

    // A missing file frees every slot and leaves the flag as it was.
    QFile::remove(home.file(QStringLiteral("found.ini")));
    // The flag is set false first so the test can show that a missing file does not set it.
    VeloMinerConfigured = false;
    ReadFoundIni();
    for (int slot = 1; slot <= kSlots; ++slot)
        EXPECT_TRUE(SettingsRecords[slot].isEmpty());
    EXPECT_FALSE(VeloMinerConfigured);
    EXPECT_TRUE(Description[1].isEmpty());
}

// Each case gives the record fields and the list entry they should produce. A non-empty
// description is used as it stands; otherwise the entry is built from model, serial and link.
TEST_F(SettingsTest, TheLoggerListNamesEachLoggerByDescriptionOrModelAndLink) {
    struct Case {
        QString port, model, serial, phone, stopBits, description, entry;
    };
    // Entries with "Series" in the model carry no "sn" part. Other models show "sn" with the
    // serial, or "none" when it is empty. An address with a colon is shown as "at"; rows with a
    // dialing string and no stop bits are shown as "via Modem".
    const Case cases[] = {
        {"4", "VX422", "004711", "9600", "1", "North_Weir", "North_Weir"},
        {"4", "VX422", "004711", "9600", "1", "", "VX422 sn 004711 on Com 4"},
        {"2", "VX722 Series 1", "", "0,5551234", "", "", "VX722 Series 1 via Modem on Com 2"},
        {"2", "VX47", "8", "0,5551234", "", "", "VX47 sn 8 via Modem on Com 2"},
        {"10.1.1.9:4001", "VX937 Series 3", "", "", "", "", "VX937 Series 3 at 10.1.1.9:4001"},
        {"10.1.1.9:4001", "VX43", "77", "", "", "", "VX43 sn 77 at 10.1.1.9:4001"},
        {"6", "VX42", "", "19200", "1", "", "VX42 sn none on Com 6"},
    };
    int slot = 1;
    for (const Case& c : cases) {
        QStringList fields = JobLoggerFields(QString());
        fields[0] = c.port;
        fields[1] = c.model;
        fields[2] = c.serial;
        // The record is comma separated, so commas in the phone value are stored as '|'. Otherwise
        // they would split the field.
        fields[3] = QString(c.phone).replace(QLatin1Char(','), QLatin1Char('|'));
        fields[6] = c.stopBits;
        fields[74] = c.description;
        SettingsRecords[slot++] = Record(fields);
    }
    // The round trip through found.ini ensures the list is built from records as read back, not
    // from the values set here.
    WriteFoundIni();
    ReadFoundIni();
    RebuildVeloMinerList();
    QStringList expected;
    for (const Case& c : cases)
        expected += c.entry;
    EXPECT_EQ(ListEntries(), expected);
    EXPECT_EQ(modMaintenanceState::LinkType, links::LinkType::RS232)
        << "set by the last entry built from its link";

    // A logger without a serial number stores "none" with its next save.
    SaveVeloMinerSettings(7);
    EXPECT_EQ(SettingsRecords[7].section(QLatin1Char(','), 2, 2), QStringLiteral("none"));
    EXPECT_EQ(SerialNumber[3], QStringLiteral("none"));
}

// kSlots loggers fill every slot. The 50-entry check below ties kSlots to 50.
TEST_F(SettingsTest, FiftyLoggersAreListedInSlotOrderAndAnAddGoesToItsOwnPlace) {
    for (int slot = 1; slot <= kSlots; ++slot)
        SettingsRecords[slot] = LoggerRecord(QString::number(slot), QStringLiteral("L%1").arg(slot), slot);
    modPanelState::OptionsShown = true;  // the list is rebuilt from found.ini as written
    RebuildVeloMinerList();
    const QStringList entries = ListEntries();
    // ASSERT stops the test here so first() and last() are never called on a short list.
    ASSERT_EQ(entries.size(), 50);
    EXPECT_EQ(entries.first(), QStringLiteral("L1"));
    EXPECT_EQ(entries.last(), QStringLiteral("L50"));
    EXPECT_TRUE(QFile::exists(home.file(QStringLiteral("found.ini"))));

    // The list is reset by hand to L1, L2, L4 so the next insertion has a gap at slot 3 to land
    // in.
    frmOptions::instance().cbxUnload_VeloMiners->clear();
    frmOptions::instance().cbxUnload_VeloMiners->addItems({"L1", "L2", "L4"});
    AddingVeloMiner = true;
    Description[3] = QStringLiteral("New");
    // With AddingVeloMiner set, the entry for slot 3 goes between L2 and L4 rather than at the
    // end.
    AddVeloMinerListEntry(3);
    EXPECT_EQ(ListEntries(), (QStringList{"L1", "L2", "New", "L4"}));
}

// Three parsed loggers are enough to check the current index after a rebuild and after additions.
TEST_F(SettingsTest, AFilledLoggerListHasNoSelection) {
    for (int slot = 1; slot <= 3; ++slot) {
        SettingsRecords[slot] = LoggerRecord(QString::number(slot), QStringLiteral("L%1").arg(slot), slot);
        ParseVeloMinerSettings(slot);
    }
    QComboBox* list = frmOptions::instance().cbxUnload_VeloMiners;
    RebuildVeloMinerList();
    EXPECT_EQ(ListEntries(), (QStringList{"L1", "L2", "L3"}));
    // Nothing chosen: the Delete button has no logger to act on.
    EXPECT_EQ(list->currentIndex(), -1);
    EXPECT_EQ(list->currentText(), QString());

    // An entry added to a list with a selection leaves that logger selected.
    list->clear();
    // Adding to an empty list with no selection leaves the index at -1.
    AddVeloMinerListEntry(3);
    EXPECT_EQ(list->currentIndex(), -1);
    list->setCurrentIndex(0);
    // L3 is selected at index 0. Inserting L2 may shift its row, but the selection must stay on
    // L3.
    AddVeloMinerListEntry(2);
    EXPECT_EQ(list->currentText(), QStringLiteral("L3"));
}

// Gives each test four loggers with keys ::10 to ::40, run-after programs, passwords and an e-mail
// list file per key. Found.ini is written and read back and the list is rebuilt, so the list holds
// L1 to L4.
class DeleteVeloMinerTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        for (int n = 1; n <= 4; ++n) {
            QStringList fields = JobLoggerFields(QString());
            fields[74] = QStringLiteral("L%1").arg(n);
            fields[76] = QStringLiteral("::%1").arg(n * 10);
            // Field 77 holds the program run after unload (checked through RunAfterUnload), and
            // field 73 the password (checked through LoggerPassword).
            fields[77] = QStringLiteral("/opt/after-%1").arg(n);
            fields[73] = QStringLiteral("pw%1").arg(n);
            // The last logger's record was cut short after its key: no program to run, no
            // command and no database settings of its own.
            SettingsRecords[n] = n == 4 ? Record(fields.mid(0, 77)) : Record(fields);
            home.writeFile(QStringLiteral("emaillist%1.ini").arg(n * 10), "0:someone@example.org\r\n");
        }
        WriteFoundIni();
        ReadFoundIni();
        RebuildVeloMinerList();
    }
    // Answers each message box in turn. When nothing is queued it gives the default button, which
    // is Yes for the delete prompt.
    dlg::ScriptedResponder responder;
};

TEST_F(DeleteVeloMinerTest, DeletingTheSecondOfFourMovesTheOthersDownAndRemovesItsEmailList) {
    // Selects L2 so the test can check which entry is current after the list shrinks.
    frmOptions::instance().cbxUnload_VeloMiners->setCurrentIndex(1);
    responder.queueButton(dlg::vbYes);
    DeleteVeloMiner(2);

    ASSERT_EQ(responder.boxes().size(), 1u);
    const dlg::Box& box = responder.boxes().front();
    EXPECT_EQ(box.text, QStringLiteral("Are you sure you want to delete this veloMiner ?     "));
    EXPECT_EQ(box.title, QStringLiteral(" veloMiner KoHaul"));
    EXPECT_EQ(box.flags, dlg::vbYesNo | dlg::vbExclamation);

    // Three CRLF line ends mean three records remain.
    EXPECT_EQ(QString::fromUtf8(home.readFile(QStringLiteral("found.ini"))).count(QStringLiteral("\r\n")), 3);
    EXPECT_EQ(Description[1], QStringLiteral("L1"));
    EXPECT_EQ(Description[2], QStringLiteral("L3"));
    EXPECT_EQ(Description[3], QStringLiteral("L4"));
    // Slot 2 now holds L3's run-after program, which shows the fields moved along with the
    // description.
    EXPECT_EQ(RunAfterUnload[2], QStringLiteral("/opt/after-3"));
    // The short record of L4 must not inherit L3's program or command in slot 3.
    EXPECT_TRUE(RunAfterUnload[3].isEmpty());
    EXPECT_TRUE(CommandAfterUnload[3].isEmpty());
    EXPECT_EQ(LoggerPassword[3], QStringLiteral("pw4"));
    // The freed last slot keeps nothing.
    EXPECT_TRUE(SettingsRecords[4].isEmpty());
    EXPECT_TRUE(Description[4].isEmpty() && LoggerKey[4].isEmpty() && RunAfterUnload[4].isEmpty());
    EXPECT_EQ(LastTab[2], 1);

    // Only the deleted logger's key, 20, loses its list. Keys 10, 30 and 40 now belong to the
    // remaining loggers.
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("emaillist20.ini"))));
    for (int key : {10, 30, 40})
        EXPECT_TRUE(QFile::exists(home.file(QStringLiteral("emaillist%1.ini").arg(key))));
    EXPECT_EQ(ListEntries(), (QStringList{"L1", "L3", "L4"}));
    EXPECT_EQ(frmOptions::instance().cbxUnload_VeloMiners->currentIndex(), 0);
    EXPECT_FALSE(DeletingVeloMiner);
}

// The deleted logger's e-mail list goes by its name in the install folder: a link there goes,
// never the file it leads to; one that cannot go is said, since a logger given the key later
// would take it up.
TEST_F(DeleteVeloMinerTest, AnEmailListThatCannotBeDeletedIsSaid) {
    // outside is the same file as "../addresses.txt": it sits in the fixture's root, one level
    // above the install folder.
    const QString outside = home.root() + QStringLiteral("/addresses.txt");
    QFile::remove(home.file(QStringLiteral("emaillist20.ini")));
    home.writeFile(QStringLiteral("../addresses.txt"), "0:kept@example.org\r\n");
    // emaillist20.ini becomes a link to a file outside the install folder that must survive the
    // deletion.
    ASSERT_TRUE(QFile::link(outside, home.file(QStringLiteral("emaillist20.ini"))));
    // A folder at the name cannot go.
    QFile::remove(home.file(QStringLiteral("emaillist30.ini")));
    ASSERT_TRUE(QDir().mkpath(home.file(QStringLiteral("emaillist30.ini"))));

    responder.queueButton(dlg::vbYes);
    // The first delete removes L2 (key 20, the link). The second again targets slot 2, now holding
    // L3 (key 30, the folder).
    DeleteVeloMiner(2);
    responder.queueButton(dlg::vbYes);
    DeleteVeloMiner(2);

    EXPECT_FALSE(QFileInfo(home.file(QStringLiteral("emaillist20.ini"))).isSymLink());
    EXPECT_EQ(home.readFile(QStringLiteral("../addresses.txt")), QByteArray("0:kept@example.org\r\n"));
    // There are three boxes: two confirmations and one error for the folder. The removed link
    // produces no message.
    ASSERT_EQ(responder.boxes().size(), 3u);
    const dlg::Box& box = responder.boxes().back();
    EXPECT_EQ(box.text, QStringLiteral("The e-mail list ") + home.file(QStringLiteral("emaillist30.ini")) +
                            QStringLiteral(" of the deleted veloMiner could not be deleted: ") +
                            QString::fromLocal8Bit(std::strerror(EISDIR)) + QStringLiteral(".     "));
    EXPECT_EQ(box.flags, dlg::vbExclamation);
}

TEST_F(DeleteVeloMinerTest, TheWindowsOfFreedAndRenumberedSlotsAreUnloaded) {
    // Size 5 so slots 1 to 4 index the array directly, with index 0 unused. QPointer turns null
    // once a window is destroyed.
    std::array<QPointer<frmVeloMiners>, 5> windows;
    for (int slot = 1; slot <= 4; ++slot) {
        windows[static_cast<size_t>(slot)] = new frmVeloMiners(slot);
        VeloMinerFormValues v;
        v.description = QStringLiteral("window of L%1").arg(slot);
        windows[static_cast<size_t>(slot)]->setFormValues(v);
    }
    frmOptions::instance().cbxUnload_VeloMiners->setCurrentIndex(1);
    DeleteVeloMiner(2);
    // Windows unloaded with deleteLater are only destroyed when deferred-delete events are
    // processed, so this flush is needed before their pointers read null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Slot 1 kept its logger and its window; slots 2 and 3 got other loggers, slot 4 none.
    EXPECT_EQ(VeloMinerForms[1], windows[1]);
    for (size_t slot : {2u, 3u, 4u}) {
        EXPECT_TRUE(VeloMinerForms[slot].isNull()) << slot;
        EXPECT_TRUE(windows[slot].isNull()) << slot;
    }
    // L3, now in slot 2, is saved from its own tables, not from L2's window.
    SaveVeloMinerSettings(2);
    EXPECT_EQ(Description[2], QStringLiteral("L3"));

    // Freeing the last slot unloads its window too.
    auto* last = new frmVeloMiners(3);
    QPointer<frmVeloMiners> lastWindow(last);
    frmOptions::instance().cbxUnload_VeloMiners->setCurrentIndex(2);
    DeleteVeloMiner(3);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(VeloMinerForms[3].isNull());
    EXPECT_TRUE(lastWindow.isNull());
    EXPECT_EQ(VeloMinerForms[1], windows[1]);
}

TEST_F(DeleteVeloMinerTest, AnswerNoChangesNothingAndTheLanguageTextIsUsedWhenInUse) {
    const QByteArray found = home.readFile(QStringLiteral("found.ini"));
    // With the language in use, text 737 replaces the built-in question. " ?     " is still
    // appended to it.
    modLanguage::LanguageInUse = true;
    modLanguage::SetLangText(737, QStringLiteral("Diesen Logger wirklich entfernen"));
    frmOptions::instance().cbxUnload_VeloMiners->setCurrentIndex(1);
    responder.queueButton(dlg::vbNo);
    DeleteVeloMiner(2);
    // Clears the text set above.
    modLanguage::SetLangText(737, QString());

    EXPECT_EQ(responder.boxes().at(0).text, QStringLiteral("Diesen Logger wirklich entfernen ?     "));
    // Answering No leaves found.ini byte for byte as before, along with the slots, the list and
    // the e-mail list.
    EXPECT_EQ(home.readFile(QStringLiteral("found.ini")), found);
    EXPECT_EQ(Description[2], QStringLiteral("L2"));
    EXPECT_EQ(ListEntries().size(), 4);
    EXPECT_TRUE(QFile::exists(home.file(QStringLiteral("emaillist20.ini"))));
}

// A deletion that cannot be saved (a full disk) changes nothing but says so: found.ini, the
// slots, the list and the e-mail list stay as they were, so the entry chosen next is still
// the logger it names; once found.ini can be written, that logger goes.
TEST_F(DeleteVeloMinerTest, ADeletionThatCannotBeSavedChangesNothing) {
    const QByteArray found = home.readFile(QStringLiteral("found.ini"));
    frmOptions::instance().cbxUnload_VeloMiners->setCurrentIndex(1);
    {
        // While this object is in scope, writes beyond 64 bytes fail, so found.ini cannot be
        // saved. The limit ends at the closing brace.
        const testenv::FileSizeLimit full(64);
        DeleteVeloMiner(2);  // the responder answers with the default button, Yes
    }
    // There are two boxes: the confirmation and an error naming the found.ini path.
    ASSERT_EQ(responder.boxes().size(), 2u);
    EXPECT_TRUE(responder.boxes().back().text.contains(home.file(QStringLiteral("found.ini"))))
        << responder.boxes().back().text.toStdString();
    EXPECT_EQ(home.readFile(QStringLiteral("found.ini")), found);
    EXPECT_EQ(Description[2], QStringLiteral("L2"));
    EXPECT_FALSE(SettingsRecords[2].isEmpty());
    EXPECT_EQ(ListEntries(), (QStringList{"L1", "L2", "L3", "L4"}));
    EXPECT_EQ(frmOptions::instance().cbxUnload_VeloMiners->currentText(), QStringLiteral("L2"));
    EXPECT_TRUE(QFile::exists(home.file(QStringLiteral("emaillist20.ini"))));
    EXPECT_FALSE(DeletingVeloMiner);

    // The selection still reads L2 (index 1), so currentIndex() + 1 = 2 targets L2 again. With the
    // limit gone the deletion succeeds.
    DeleteVeloMiner(frmOptions::instance().cbxUnload_VeloMiners->currentIndex() + 1);
    EXPECT_EQ(ListEntries(), (QStringList{"L1", "L3", "L4"}));
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("emaillist20.ini"))));
    // "L2," would only appear inside L2's record, since the record is comma separated.
    EXPECT_FALSE(home.readFile(QStringLiteral("found.ini")).contains("L2,"));
}

TEST_F(DeleteVeloMinerTest, DeletingEveryLoggerEndsWithAnEmptyListAndFile) {
    // Always deletes the first entry. left counts the loggers before each deletion, so the list
    // shrinks 3, 2, 1, 0.
    for (int left = 4; left >= 1; --left) {
        frmOptions::instance().cbxUnload_VeloMiners->setCurrentIndex(0);
        DeleteVeloMiner(1);  // the responder answers with the default button, Yes
        EXPECT_EQ(ListEntries().size(), left - 1);
        EXPECT_FALSE(DeletingVeloMiner);
    }
    // With no logger left, found.ini is written with zero bytes rather than removed.
    EXPECT_EQ(home.readFile(QStringLiteral("found.ini")), QByteArray());
    EXPECT_EQ(frmOptions::instance().cbxUnload_VeloMiners->currentIndex(), -1);
    for (int slot = 1; slot <= 4; ++slot)
        EXPECT_TRUE(SettingsRecords[slot].isEmpty() && Description[slot].isEmpty());
    for (int key : {10, 20, 30, 40})
        EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("emaillist%1.ini").arg(key))));
}

// A path is only produced for a key that is "::" followed by one or more digits.
TEST_F(SettingsTest, OnlyAKeyOfDigitsNamesAnEmailListFile) {
    const QString app = home.appPath();
    // The expected path is appPath and the file name joined directly, so appPath carries its own
    // trailing separator.
    EXPECT_EQ(EmailListPath(QStringLiteral("::7")), app + QStringLiteral("emaillist7.ini"));
    // The digits as they stand, so ::123456 never deletes the list of ::12345.
    EXPECT_EQ(EmailListPath(QStringLiteral("::123456")), app + QStringLiteral("emaillist123456.ini"));
    // Leading zeros are kept, so ::007 and ::7 name different files.
    EXPECT_EQ(EmailListPath(QStringLiteral("::007")), app + QStringLiteral("emaillist007.ini"));
    // Empty keys, missing digits, trailing letters, blanks, newlines and path parts all give an
    // empty path, so no such key can name a file in another folder.
    for (const char* key : {"", "::", "7", "::7a", "::7x", "::../x", "::1/../../y", ":: 7", "::7\n"})
        EXPECT_EQ(EmailListPath(QLatin1String(key)), QString()) << key;

    // A logger whose key is not digits deletes nothing on its way out.
    home.writeFile(QStringLiteral("emaillist.ini"), "keep");
    QStringList fields = JobLoggerFields(QString());
    fields[76] = QStringLiteral("::");
    SettingsRecords[1] = Record(fields);
    ParseVeloMinerSettings(1);
    dlg::ScriptedResponder responder;
    DeleteVeloMiner(1);
    EXPECT_TRUE(QFile::exists(home.file(QStringLiteral("emaillist.ini"))));
}

// Settings files edited on other systems end their lines in CR LF, LF or CR alone: the
// control panel reads all three in options.ini, found.ini, the language file and the
// e-mail lists.
TEST_F(SettingsTest, SettingsFilesOfEveryLineEnd) {
    // Keys 3 and 4 make logger 1's e-mail list emaillist3.ini.
    const QString a = LoggerRecord("1", "A", 3), b = LoggerRecord("2", "B", 4);
    for (const char* end : {"\r\n", "\n", "\r"}) {
        // Tags failures with the line end in hex: 0d0a, 0a or 0d.
        SCOPED_TRACE(QByteArray(end).toHex().toStdString());
        // Joins the lines with the chosen end and ends the last line with it too.
        auto lines = [end](const QStringList& text) {
            return (text.join(QLatin1String(end)) + end).toUtf8();
        };
        home.writeFile(QStringLiteral("options.ini"),
                       lines({QStringLiteral("UseLangFile=1"), QStringLiteral("SiteID=North Pit")}));
        home.writeFile(QStringLiteral("found.ini"), lines({QStringLiteral("1veloMinerSettings=") + a,
                                                           QStringLiteral("2veloMinerSettings=") + b}));
        home.writeFile(QStringLiteral("Deutsch.txt"),
                       lines({QStringLiteral("Font1=Arial"), QStringLiteral("12:1:10:Verbindung"),
                              QStringLiteral("13:1:10:Zeit")}));
        home.writeFile(QStringLiteral("emaillist3.ini"),
                       lines({QStringLiteral("A;Levels"), QStringLiteral("A:a@site.org"),
                              QStringLiteral("A:b@site.org")}));

        EXPECT_EQ(modOptions::ReadOption(QStringLiteral("Options"), QStringLiteral("SiteID")),
                  QStringLiteral("North Pit"));
        // Both records must come back exactly, with no stray CR left at the end of a field when
        // only LF was used, or the reverse.
        ReadFoundIni();
        EXPECT_EQ(SettingsRecords[1], a);
        EXPECT_EQ(SettingsRecords[2], b);
        EXPECT_EQ(Description[2], QStringLiteral("B"));
        modOptions::Language = QStringLiteral("Deutsch");
        modLanguage::LoadLanguageFile();
        // The language line "12:1:10:Verbindung" is looked up by its leading number, 12.
        EXPECT_EQ(modLanguage::GetLangText(12), QStringLiteral("Verbindung"));
        EXPECT_EQ(modLanguage::GetLangText(13), QStringLiteral("Zeit"));
        // The e-mail list is loaded for logger 1, whose key ::3 names emaillist3.ini.
        CurrentVeloMiner = 1;
        modEmailList::LoadEmailList(LoggerKey[1]);
        // "A;Levels" gives a schedule description. "A:" lines add addresses in file order.
        EXPECT_EQ(modEmailList::ScheduleDescriptions[1], QStringLiteral("Levels"));
        EXPECT_EQ(modEmailList::EmailAddr[1][1][1], QStringLiteral("a@site.org"));
        EXPECT_EQ(modEmailList::EmailAddr[1][1][2], QStringLiteral("b@site.org"));
    }
}

TEST_F(SettingsTest, TheEmailListIsReadWrittenAndDeletedUnderOneName) {
    struct Case {
        QString key, file;
    };
    // ::7 and ::007 each read, write and delete their own file, since the digits are used as they
    // stand.
    for (const Case& c : {Case{"::7", "emaillist7.ini"}, Case{"::007", "emaillist007.ini"}}) {
        SCOPED_TRACE(c.key.toStdString());
        QStringList fields = JobLoggerFields(QString());
        fields[76] = c.key;
        SettingsRecords[1] = Record(fields);
        ParseVeloMinerSettings(1);
        // Both the current logger and the list owner are slot 1, so SaveEmailList writes the list
        // that was just loaded.
        CurrentVeloMiner = modEmailList::ListOwner = 1;
        home.writeFile(c.file, "A:first@site.org\r\n");

        modEmailList::LoadEmailList(LoggerKey[1]);
        EXPECT_EQ(modEmailList::EmailAddr[1][1][1], QStringLiteral("first@site.org"));
        modEmailList::EmailAddr[1][1][2] = QStringLiteral("second@site.org");
        EXPECT_TRUE(modEmailList::SaveEmailList());
        // The saved file has one CRLF line per address, in order.
        EXPECT_EQ(home.readFile(c.file), QByteArray("A:first@site.org\r\nA:second@site.org\r\n"));

        dlg::ScriptedResponder responder;
        DeleteVeloMiner(1);
        // Deleting the logger removes its e-mail list and leaves no other emaillist file behind.
        EXPECT_EQ(QDir(home.appPath()).entryList({QStringLiteral("emaillist*")}), QStringList());
    }

    // A key that names no file: nothing is read, created or written, and a save says so.
    for (const char* key : {"::7x", "::", "7", "::7\n"}) {
        SCOPED_TRACE(key);
        LoggerKey[1] = QLatin1String(key);
        modEmailList::LoadEmailList(LoggerKey[1]);
        modEmailList::EmailAddr[1][1][1] = QStringLiteral("a@site.org");
        dlg::ScriptedResponder responder;
        // A key that names no file makes the save fail, with one message and no file created.
        EXPECT_FALSE(modEmailList::SaveEmailList());
        EXPECT_EQ(responder.boxes().size(), 1u);
        EXPECT_EQ(QDir(home.appPath()).entryList({QStringLiteral("emaillist*")}), QStringList());
    }
    // Loads with an empty key, which names no file.
    modEmailList::LoadEmailList(QString());
}
