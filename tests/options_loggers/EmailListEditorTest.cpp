// The e-mail list editor: its schedule chooser over the logger's list file, the storing of
// what it shows, Clear All, Ok against the close box, the address rules, a list file that
// cannot be written; and what it writes, read back by the unload utility's own reader.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>
#include <QProcess>
#include <QTimer>

#include "library/modAppPath.h"
#include "library/modEmailList.h"
#include "library/modJobs.h"
#include "library/modLanguage.h"
#include "library/modVeloMinerSettings.h"
#include "options/loggers/frmUnloadLists.h"
#include "options/loggers/frmVeloMiners.h"
#include "platform/Dialogs.h"
#include "tests/common/TestEnv.h"
#include "tests/library/LinkTestSupport.h"

namespace {

namespace mel = modEmailList;
namespace mv = modVeloMinerSettings;
namespace dlg = platform::Dialogs;

// The slot every test uses; SetUp pairs it with key "::7", and the fixture reads and writes
// emaillist7.ini as that logger's list file.
constexpr int kSlot = 3;

using testenv::Key;

// Sends each character as its own key event with Qt::Key_unknown and the character as text, so the
// editor judges keystroke by keystroke rather than a pasted string, as the typed-address check at
// the end of the address test needs.
void Type(QWidget* w, const QString& text) {
    for (const QChar c : text)
        Key(w, Qt::Key_unknown, QString(c));
}

// A logger in slot 3 with key ::7 and its settings window; every box answered by script.
class EmailListEditor : public ::testing::Test {
protected:
    // Order matters: program state is reset before anything is set, the app path is in place
    // before files are touched, and model, key and label are set before frmVeloMiners is built for
    // the slot.
    void SetUp() override {
        linktest::ResetProgram();
        modAppPath::SetAppPath(home.appPath());
        // In the first test VX422 is the series whose chooser runs A to K and then X.
        UseModel(QStringLiteral("VX422"));
        mv::LoggerKey[kSlot] = QStringLiteral("::7");
        // The label reaches the editor caption, as in " Email List for the VX422 on Com 4".
        modJobs::VeloMinerLabel = QStringLiteral("VX422 on Com 4");
        // logger is a QPointer, so it goes null if the window is deleted; the tests check
        // isEnabled on it to see whether the open editor holds the logger window blocked.
        logger = new frmVeloMiners(kSlot);
    }
    // Reset again so globals a test set, such as the language flag, the list owner or the tables,
    // do not reach the next test.
    void TearDown() override { linktest::ResetProgram(); }

    void UseModel(const QString& model) { mv::Model[kSlot] = model; }
    void WriteList(const QByteArray& bytes) const { home.writeFile(QStringLiteral("emaillist7.ini"), bytes); }
    QByteArray ListFile() const { return home.readFile(QStringLiteral("emaillist7.ini")); }

    // The editor as the logger window's button opens it, shown but not waited on.
    frmUnloadLists& Open() {
        // LoadEmailListEditor loads and returns the editor without waiting on it, so a test can
        // drive its widgets directly; EditEmailList, used later, waits until it closes.
        frmUnloadLists& f = LoadEmailListEditor(kSlot);
        f.show();
        return f;
    }
    // The addresses of a schedule index in the tables, slots 1 to 20, without the empty tail.
    static QStringList Stored(int index) {
        QStringList list;
        // Slots 1 to 20 of the tables for one schedule index, where 0 is All Schedules and 1 is
        // Schedule A; only empties at the end are trimmed, so an empty slot between addresses
        // stays as an empty entry.
        for (size_t k = 1; k <= 20; ++k)
            list << mel::EmailAddr[kSlot][static_cast<size_t>(index)][k];
        while (!list.isEmpty() && list.constLast().isEmpty())
            list.removeLast();
        return list;
    }
    static QStringList Lines(const frmUnloadLists& f) {
        // SkipEmptyParts drops blank lines and the final newline, so "a\n\nb\n" gives {a, b}.
        return f.txtList->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // What the unload utility reads from the list file for a logger of the model.
    QStringList ReadByKohaul(const QString& model) const {
        QProcess reader;
        reader.start(QStringLiteral(EMAILLIST_READER_PATH), {home.appPath(), QStringLiteral("::7"), model});
        // A hang past ten seconds or a nonzero exit fails the test, with the reader's stderr
        // shown.
        EXPECT_TRUE(reader.waitForFinished(10000));
        EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
        return QString::fromUtf8(reader.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QStringList BoxTexts() const {
        QStringList texts;
        // The texts of all boxes the scripted responder answered, used in failure messages and for
        // exact comparisons.
        for (const dlg::Box& box : responder.boxes())
            texts << box.text;
        return texts;
    }

    testenv::TempHome home;
    dlg::ScriptedResponder responder;
    QPointer<frmVeloMiners> logger;
};

TEST_F(EmailListEditor, WhatOkWritesIsWhatTheUnloadUtilityReads) {
    // Both series, with a K only the job-based one has; X is index 12 or 5.
    struct Case {
        const char* model;
        int xIndex;
        const char* letters;
    };
    // With All Schedules at index 0, VX422 lists A to K before X, putting X at 12; "VX722 Series
    // 1" lists A to D, putting X at 5.
    const Case cases[] = {{"VX422", 12, "ABCDEFGHIJKX"}, {"VX722 Series 1", 5, "ABCDX"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        UseModel(QLatin1String(c.model));
        const bool job = c.xIndex == 12;
        // A description line takes "letter;" and an address line "letter:", with 0 for All
        // Schedules; the ';' and ':' inside the description must survive.
        WriteList("0;Everyth\xc3\xafng; all: sites\r\n0:all@site.org\r\nA:old@site.org\r\n");
        frmUnloadLists& f = Open();
        EXPECT_EQ(f.windowTitle(), QStringLiteral(" Email List for the VX422 on Com 4"));
        EXPECT_TRUE(f.isModal());
        EXPECT_FALSE(logger->isEnabled()) << "the logger window waits while its list is edited";
        QStringList entries;
        for (int i = 0; i < f.cbxSchedules->count(); ++i)
            entries << f.cbxSchedules->itemText(i);
        QStringList expected{QStringLiteral("All Schedules")};
        for (const char* letter = c.letters; *letter; ++letter)
            expected << QStringLiteral("Schedule ") + QLatin1Char(*letter);
        EXPECT_EQ(entries, expected);
        // It opens on "All Schedules", as the file has it.
        EXPECT_EQ(f.cbxSchedules->currentIndex(), 0);
        EXPECT_EQ(f.txtList->toPlainText(), QStringLiteral("all@site.org\n"));
        EXPECT_EQ(f.txtDescription->text(), QStringLiteral("Everythïng; all: sites"));

        // Changing schedule stores the shown text into the tables and loads the next schedule, so
        // the edits to A survive the later switches.
        f.cbxSchedules->setCurrentIndex(1);
        EXPECT_EQ(Lines(f), QStringList{QStringLiteral("old@site.org")});
        f.txtDescription->setText(QStringLiteral("Temps"));
        f.txtList->setPlainText(QStringLiteral("first.last@site.org\nops-2+alerts@north_pit.site.org\n"));
        if (job) {
            f.cbxSchedules->setCurrentIndex(11);
            f.txtList->setPlainText(QStringLiteral("k@site.org"));
        }
        f.cbxSchedules->setCurrentIndex(c.xIndex);
        EXPECT_EQ(f.cbxSchedules->currentText(), QStringLiteral("Schedule X"));
        f.txtDescription->setText(QStringLiteral("Extremes"));
        // The last address needs no line break.
        f.txtList->setPlainText(QStringLiteral("x@site.org\nops-2+alerts@north_pit.site.org"));
        f.cmdOk->click();

        EXPECT_TRUE(responder.boxes().empty()) << BoxTexts().join(QLatin1Char('|')).toStdString();
        // Description lines come first, then address lines grouped by schedule in chooser order,
        // each ending in CR LF; A's old address is replaced, not kept.
        EXPECT_EQ(ListFile(),
                  "0;Everyth\xc3\xafng; all: sites\r\nA;Temps\r\nX;Extremes\r\n0:all@site.org\r\n"
                  "A:first.last@site.org\r\nA:ops-2+alerts@north_pit.site.org\r\n" +
                      QByteArray(job ? "K:k@site.org\r\n" : "") +
                      "X:x@site.org\r\nX:ops-2+alerts@north_pit.site.org\r\n");
        // The reader numbers descriptions by chooser index, so X's description is D12 or D5.
        QStringList read{QStringLiteral("D0=Everythïng; all: sites"),
                         QStringLiteral("D1=Temps"),
                         QStringLiteral("D%1=Extremes").arg(c.xIndex),
                         QStringLiteral("all@site.org:0"),
                         QStringLiteral("first.last@site.org:A"),
                         QStringLiteral("ops-2+alerts@north_pit.site.org:AX")};
        if (job) read << QStringLiteral("k@site.org:K");
        read << QStringLiteral("x@site.org:X");
        EXPECT_EQ(ReadByKohaul(QLatin1String(c.model)), read) << "the unload utility reads what was written";
        EXPECT_TRUE(logger->isEnabled());
        // Ok's unload is only seen once events are processed, so events are pumped until isLoaded
        // turns false.
        EXPECT_TRUE(linktest::PumpUntil([] { return !frmUnloadLists::isLoaded(); })) << "Ok unloads it";
    }
}

TEST_F(EmailListEditor, TheStoringRuleTakesNineteenLinesAndFiveThousandCharacters) {
    const auto addresses = [](int n, int from = 1) {
        QStringList list;
        for (int k = from; k < from + n; ++k)
            list << QStringLiteral("r%1@site.org").arg(k);
        return list;
    };
    // Three addresses of these lengths fill exactly `total` characters with their CR LFs.
    const auto longAddresses = [](int total) {
        // Two CR LFs sit between three lines, so the address lengths must sum to total - 4; for
        // 5000 that is 1665, 1665 and 1666.
        const int each = (total - 4) / 3;
        QStringList list;
        for (int k = 0; k < 3; ++k) {
            const int length = k < 2 ? each : total - 4 - 2 * each;
            // Each address is a run of 'a', 'b' or 'c' plus the 9 characters of "@site.org"; for
            // 5001 the third is 1667 long, which is why the refusal quotes "ccccc".
            list << QString(length - 9, QLatin1Char('a' + k)) + QStringLiteral("@site.org");
        }
        return list;
    };
    struct Case {
        const char* what;
        QString text;
        QStringList stored;  // empty: refused
        QString told;        // what the refusal says
    };
    const QStringList nineteen = addresses(19);
    // r1 to r9, an empty line, then r10 to r18: 19 lines, one of them empty.
    QStringList gap = addresses(9) << QString() << addresses(9, 10);
    const std::vector<Case> cases = {
        {"19 lines", nineteen.join(QLatin1Char('\n')), nineteen, {}},
        {"empty lines past the 19th lose nothing",
         nineteen.join(QLatin1Char('\n')) + QStringLiteral("\n\n\n"),
         nineteen,
         {}},
        {"an empty line takes a slot", gap.join(QLatin1Char('\n')), gap, {}},
        {"a 20th address",
         addresses(20).join(QLatin1Char('\n')),
         {},
         QStringLiteral("A schedule keeps at most 19 lines of addresses, an empty line counting as one, so "
                        "line 20 of the list for Schedule B (\"r20@site.org\") would be lost")},
        {"an empty line pushes the 19th address out",
         QStringList(gap << QStringLiteral("r19@site.org")).join(QLatin1Char('\n')),
         {},
         QStringLiteral("line 20 of the list for Schedule B (\"r19@site.org\")")},
        {"5000 characters", longAddresses(5000).join(QLatin1Char('\n')), longAddresses(5000), {}},
        {"5001 characters",
         longAddresses(5001).join(QLatin1Char('\n')),
         {},
         QStringLiteral("The addresses of a schedule fill at most 5000 characters, so line 3 of the list for "
                        "Schedule B (\"ccccc")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteList("B:kept@site.org\r\n");
        frmUnloadLists& f = Open();
        f.cbxSchedules->setCurrentIndex(2);
        f.txtList->setPlainText(c.text);
        responder.clear();
        f.cbxSchedules->setCurrentIndex(3);
        if (c.stored.isEmpty()) {
            // A refusal shows exactly one exclamation box, keeps the chooser on B with the user's
            // text and leaves the tables unchanged.
            ASSERT_EQ(responder.boxes().size(), 1u);
            const dlg::Box& box = responder.boxes()[0];
            EXPECT_TRUE(box.text.contains(c.told)) << box.text.toStdString();
            EXPECT_TRUE(
                box.text.endsWith(QStringLiteral("Nothing was stored: shorten the list first.     ")));
            EXPECT_EQ(box.iconName(), QStringLiteral("exclamation"));
            EXPECT_EQ(f.cbxSchedules->currentIndex(), 2) << "the schedule with the text to put right stays";
            EXPECT_EQ(f.txtList->toPlainText(), c.text) << "the user's text stays as it was";
            EXPECT_EQ(Stored(2), QStringList{QStringLiteral("kept@site.org")});
            // Ok refuses it too, and the file keeps what it had.
            f.cmdOk->click();
            // Ok runs the same rule, so a second box appears, the window stays and the file is not
            // written.
            EXPECT_EQ(responder.boxes().size(), 2u);
            EXPECT_TRUE(f.isVisible());
            EXPECT_EQ(ListFile(), QByteArray("B:kept@site.org\r\n"));
        } else {
            EXPECT_TRUE(responder.boxes().empty()) << BoxTexts().join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(Stored(2), c.stored);
            // Back on the schedule, the empty lines are gone.
            f.cbxSchedules->setCurrentIndex(2);
            // Lines skips empty lines, so the expected list drops the empty entry before
            // comparing.
            QStringList shown = c.stored;
            shown.removeAll(QString());
            EXPECT_EQ(Lines(f), shown);
        }
        f.close();
    }
}

// A list holds more addresses than a schedule shows (the unload utility sends to all of
// them): Ok keeps the ones not shown, and the opening says they are there.
TEST_F(EmailListEditor, AddressesPastThoseShownAreKeptAndToldOf) {
    QByteArray file = "A;Temps\r\n";
    // 25 addresses for A, six more than the 19 the editor shows.
    for (int k = 1; k <= 25; ++k)
        file += QStringLiteral("A:r%1@site.org\r\n").arg(k).toLatin1();
    file += "X:x@site.org\r\n";
    WriteList(file);
    frmUnloadLists& f = Open();
    f.cbxSchedules->setCurrentIndex(1);
    EXPECT_EQ(Lines(f).size(), 19);
    f.cmdOk->click();
    // Unchanged, the file is written back byte for byte, with r20 to r25 in place; the opening
    // tells of them in one information box, counting 6 for Schedule A.
    EXPECT_EQ(ListFile(), file) << "Ok without a change writes the list as it was";
    EXPECT_EQ(BoxTexts(),
              QStringList{QStringLiteral(
                  "This list shows the first 19 addresses of a schedule. It holds more, which stay in "
                  "the list as they are and still receive the e-mails: 6 of Schedule A.     ")});
    EXPECT_TRUE(!responder.boxes().empty() &&
                responder.boxes().front().iconName() == QStringLiteral("information"));

    // The shown ones changed, the others stay behind them.
    responder.clear();
    // The file still holds all 25, so the second opening starts as the first did.
    frmUnloadLists& again = Open();
    again.cbxSchedules->setCurrentIndex(1);
    again.txtList->setPlainText(QStringLiteral("new@site.org\n"));
    again.cmdOk->click();
    // The 19 shown, r1 to r19, are replaced by the one new address, and the hidden r20 to r25
    // follow it.
    QByteArray kept = "A;Temps\r\nA:new@site.org\r\n";
    for (int k = 20; k <= 25; ++k)
        kept += QStringLiteral("A:r%1@site.org\r\n").arg(k).toLatin1();
    EXPECT_EQ(ListFile(), kept + "X:x@site.org\r\n");
    QStringList read{QStringLiteral("D1=Temps"), QStringLiteral("new@site.org:A")};
    for (int k = 20; k <= 25; ++k)
        read << QStringLiteral("r%1@site.org:A").arg(k);
    read << QStringLiteral("x@site.org:X");
    EXPECT_EQ(ReadByKohaul(QStringLiteral("VX422")), read);
}

TEST_F(EmailListEditor, ClearAllAsksAndEmptiesTheListButNotTheFile) {
    const QByteArray file = "0;All\r\nC;Flows\r\n0:all@site.org\r\nC:c@site.org\r\n";
    // vbNo first, then vbYes, each round starting from the same file.
    for (const int answer : {dlg::vbNo, dlg::vbYes}) {
        SCOPED_TRACE(answer);
        WriteList(file);
        frmUnloadLists& f = Open();
        // Index 3 is Schedule C, so the list and description shown are C's.
        f.cbxSchedules->setCurrentIndex(3);
        responder.clear();
        responder.queueButton(answer);
        f.cmdDeleteAllEmails->click();

        ASSERT_EQ(responder.boxes().size(), 1u);
        const dlg::Box& box = responder.boxes()[0];
        EXPECT_EQ(box.title, QStringLiteral(" veloMiner KoHaul"));
        EXPECT_EQ(box.text,
                  QStringLiteral("Are you sure you want to remove all email addresses and descriptions "
                                 "for all schedules for this veloMiner ?     "));
        EXPECT_EQ(box.buttons(), dlg::vbYesNo);
        EXPECT_EQ(box.iconName(), QStringLiteral("exclamation"));

        // Yes clears the tables for every schedule, including index 0 and its description, and
        // empties the shown boxes, yet the file is untouched until Ok.
        const bool cleared = answer == dlg::vbYes;
        EXPECT_EQ(f.cbxSchedules->currentIndex(), 3) << "the schedule shown stays";
        EXPECT_EQ(f.txtList->toPlainText(), cleared ? QString() : QStringLiteral("c@site.org\n"));
        EXPECT_EQ(f.txtDescription->text(), cleared ? QString() : QStringLiteral("Flows"));
        EXPECT_EQ(Stored(0), cleared ? QStringList() : QStringList{QStringLiteral("all@site.org")});
        EXPECT_EQ(mel::ScheduleDescriptions[0], cleared ? QString() : QStringLiteral("All"));
        EXPECT_EQ(ListFile(), file) << "only Ok writes";

        // The close box discards the clearing too: the next opening shows the old list.
        f.close();
        EXPECT_EQ(ListFile(), file);
        frmUnloadLists& again = Open();
        EXPECT_EQ(again.txtList->toPlainText(), QStringLiteral("all@site.org\n"));
        again.close();
    }
}

TEST_F(EmailListEditor, OnlyOkWritesTheCloseBoxAndEscapeDiscard) {
    const QByteArray file = "A;Temps\r\nA:a@site.org\r\n";
    struct Case {
        const char* how;
        std::function<void(frmUnloadLists&)> close;
        bool writes;
    };
    const std::vector<Case> cases = {
        {"close box", [](frmUnloadLists& f) { f.close(); }, false},
        {"Escape", [](frmUnloadLists& f) { Key(&f, Qt::Key_Escape); }, false},
        {"Ok", [](frmUnloadLists& f) { f.cmdOk->click(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        WriteList(file);
        frmUnloadLists& f = Open();
        f.cbxSchedules->setCurrentIndex(1);
        f.txtDescription->setText(QStringLiteral("Levels"));
        f.txtList->setPlainText(QStringLiteral("b@site.org\n"));
        // Switching to index 0 stores A's edits into the tables; the new text for index 0 is then
        // only in the box, and Ok still writes it, so Ok also stores the schedule shown.
        f.cbxSchedules->setCurrentIndex(0);  // stored in the tables
        f.txtList->setPlainText(QStringLiteral("all@site.org"));
        c.close(f);
        EXPECT_TRUE(linktest::PumpUntil([] { return !frmUnloadLists::isLoaded(); }));
        EXPECT_TRUE(logger->isEnabled());
        // The close box and Escape both leave the file as it was, with no box and the logger
        // window enabled again.
        EXPECT_EQ(ListFile(), c.writes ? QByteArray("A;Levels\r\n0:all@site.org\r\nA:b@site.org\r\n") : file);
        EXPECT_TRUE(responder.boxes().empty());
    }
}

// A drop is a paste: lines of the list dragged onto the one-line description are taken
// there without their line breaks, said once, and the list keeps them; Ok then stores both
// and closes. A paste into it is taken the same way.
TEST_F(EmailListEditor, LinesDroppedOntoTheDescriptionAreTakenAsOneLineAndOkStoresThem) {
    // The trailing spaces are part of the expected text, as in the other box texts.
    const QString said = QStringLiteral(
        "The pasted text was taken into the description box without a line break, which it cannot "
        "hold.     ");
    for (const bool dropped : {true, false}) {
        SCOPED_TRACE(dropped ? "dropped" : "pasted");
        responder.clear();
        WriteList("0:a@site.org\r\n0:b@site.org\r\n");
        frmUnloadLists& f = Open();
        f.txtDescription->setText(QStringLiteral("Sites "));
        // end(false) puts the cursor at the end, so the insert lands after "Sites ".
        f.txtDescription->end(false);
        // The two lines of the list, as it gives them to a drag.
        const QString lines = f.txtList->toPlainText();
        ASSERT_EQ(lines, QStringLiteral("a@site.org\nb@site.org\n"));
        if (dropped) {
            QMimeData dragged;
            dragged.setText(lines);
            // The drop point is near the right edge, past the text, so the dropped text goes at
            // the end.
            const QPoint end(f.txtDescription->width() - 2, f.txtDescription->height() / 2);
            QDragEnterEvent enter(end, Qt::CopyAction | Qt::MoveAction, &dragged, Qt::LeftButton,
                                  Qt::NoModifier);
            QApplication::sendEvent(f.txtDescription, &enter);
            QDropEvent drop(QPointF(end), Qt::CopyAction | Qt::MoveAction, &dragged, Qt::LeftButton,
                            Qt::NoModifier);
            QApplication::sendEvent(f.txtDescription, &drop);
            // The drop is taken as a copy, so the list keeps its lines.
            EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
        } else {
            QApplication::clipboard()->setText(lines);
            f.txtDescription->setFocus();
            Key(f.txtDescription, Qt::Key_V, QString(), Qt::ControlModifier);
        }
        // The line breaks are removed with nothing put in their place, joining the two addresses.
        EXPECT_EQ(f.txtDescription->text(), QStringLiteral("Sites a@site.orgb@site.org"));
        EXPECT_EQ(BoxTexts(), QStringList{said});
        EXPECT_EQ(f.txtList->toPlainText(), lines) << "the list keeps its lines";

        responder.clear();
        f.cmdOk->click();
        EXPECT_TRUE(linktest::PumpUntil([] { return !frmUnloadLists::isLoaded(); }))
            << "Ok closed the window";
        // Ok with no further box stores the joined description for All Schedules and the unchanged
        // addresses.
        EXPECT_EQ(ListFile(), QByteArray("0;Sites a@site.orgb@site.org\r\n0:a@site.org\r\n0:b@site.org\r\n"));
        EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join(u'\n').toStdString();
    }
}

TEST_F(EmailListEditor, AnAddressKeepsItsCharactersAndHoldsExactlyOneAtSign) {
    struct Case {
        QString line;
        QString fault;  // empty: taken
    };
    const std::vector<Case> cases = {
        {QStringLiteral("first.last@site.org"), {}},
        {QStringLiteral("ops-2+alerts_x@north-pit.site.org"), {}},
        {QStringLiteral("bob.site.org"), QStringLiteral("an address holds exactly one \"@\"")},
        {QStringLiteral("a@b@site.org"), QStringLiteral("an address holds exactly one \"@\"")},
        {QStringLiteral("bo b@site.org"), QStringLiteral("it holds \" \"")},
        {QStringLiteral("j\u00f6rg@site.org"), QStringLiteral("it holds \"\u00f6\"")},
        {QStringLiteral("a,b@site.org"), QStringLiteral("it holds \",\"")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        WriteList("D:d@site.org\r\n");
        frmUnloadLists& f = Open();
        f.cbxSchedules->setCurrentIndex(4);
        const QString text = QStringLiteral("d@site.org\n\n") + c.line + QLatin1Char('\n');
        f.txtList->setPlainText(text);  // pasted whole
        responder.clear();
        f.cmdOk->click();
        if (c.fault.isEmpty()) {
            EXPECT_TRUE(responder.boxes().empty()) << BoxTexts().join(QLatin1Char('|')).toStdString();
            // An accepted line is written as given, and the empty line before it is not written.
            EXPECT_EQ(ListFile(),
                      (QStringLiteral("D:d@site.org\r\nD:") + c.line + QStringLiteral("\r\n")).toUtf8())
                << "stored as the user gave it";
            continue;
        }
        ASSERT_EQ(responder.boxes().size(), 1u);
        EXPECT_EQ(responder.boxes()[0].text, QStringLiteral("Line 3 of the list for Schedule D (\"") +
                                                 c.line + QStringLiteral("\") is not an e-mail address: ") +
                                                 c.fault +
                                                 (c.fault.startsWith(QLatin1String("it holds"))
                                                      ? QStringLiteral(", and an address holds only letters, "
                                                                       "digits and . @ _ - +.     ")
                                                      : QStringLiteral(".     ")));
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(f.txtList->toPlainText(), text);
        EXPECT_EQ(ListFile(), QByteArray("D:d@site.org\r\n")) << "the file keeps what it had";
        f.close();
    }

    // Typed, a character no address holds is refused at once; the others stay.
    frmUnloadLists& f = Open();
    f.txtList->setFocus();
    // Space, ';' and the accented letter are dropped as typed; Return starts a second line.
    Type(f.txtList, QStringLiteral("a b-c+d_e.f@g;h\u00e9"));
    Key(f.txtList, Qt::Key_Return, QStringLiteral("\r"));
    Type(f.txtList, QStringLiteral("x@y"));
    EXPECT_EQ(f.txtList->toPlainText(), QStringLiteral("ab-c+d_e.f@gh\nx@y"));

    // A description is one line: one with a line break is refused, not joined up.
    f.txtList->clear();
    f.txtDescription->setText(QStringLiteral("Temps\nand flows"));
    responder.clear();
    f.cmdOk->click();
    EXPECT_EQ(BoxTexts(),
              QStringList{QStringLiteral("The description of All Schedules must be one line.     ")});
    EXPECT_EQ(ListFile(), QByteArray("D:d@site.org\r\n"));
}

TEST_F(EmailListEditor, AListFileThatCannotBeWrittenIsNamedAndTheWindowKeepsItsText) {
    // A 53-byte file; the five new addresses bring the content to 128 bytes, more than the 64 the
    // limit below allows.
    const QByteArray file = "A:" + QByteArray(40, 'a') + "@site.org\r\n";
    WriteList(file);
    frmUnloadLists& f = Open();
    const QString text = QStringLiteral("b1@site.org\nb2@site.org\nb3@site.org\nb4@site.org\nb5@site.org\n");
    f.txtList->setPlainText(text);
    {
        // The limit holds only inside this block, so both Oks fail and the third succeeds.
        const testenv::FileSizeLimit full(64);
        f.cmdOk->click();
        f.cmdOk->click();  // each Ok the user presses is answered
    }
    ASSERT_EQ(responder.boxes().size(), 2u);
    for (const dlg::Box& box : responder.boxes()) {
        EXPECT_TRUE(box.text.startsWith(QStringLiteral("The settings file ") +
                                        home.file(QStringLiteral("emaillist7.ini")) +
                                        QStringLiteral(" could not be written (")))
            << box.text.toStdString();
        EXPECT_EQ(box.iconName(), QStringLiteral("exclamation"));
    }
    // A failed write leaves the old file whole, and the window keeps both the text and the block
    // on the logger window.
    EXPECT_EQ(ListFile(), file);
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.txtList->toPlainText(), text);
    EXPECT_FALSE(logger->isEnabled());

    // Once the folder takes it again, the same Ok writes the list.
    f.cmdOk->click();
    // The new addresses for All Schedules come before the file's line for Schedule A.
    EXPECT_EQ(ListFile(),
              "0:b1@site.org\r\n0:b2@site.org\r\n0:b3@site.org\r\n0:b4@site.org\r\n"
              "0:b5@site.org\r\n" +
                  file);
    EXPECT_TRUE(linktest::PumpUntil([] { return !frmUnloadLists::isLoaded(); }));
}

TEST_F(EmailListEditor, TheButtonsEntryPointWaitsOnTheModalEditorAndTheLanguageTableNamesIt) {
    modLanguage::LanguageInUse = true;
    // Each entry set here is checked below on the editor's caption, buttons, labels and the Clear
    // All box.
    const std::pair<int, const char*> texts[] = {{240, "Liste f\u00fcr"},
                                                 {241, "Alles l\u00f6schen"},
                                                 {242, "Beschreibung"},
                                                 {243, "Adressen"},
                                                 {244, "OK"},
                                                 {503, "veloMiner Abholung"},
                                                 {562, "Alles entfernen ?"}};
    for (const auto& [entry, text] : texts)
        modLanguage::SetLangText(entry, QString::fromUtf8(text));
    WriteList("0:all@site.org\r\n");
    // Both are set to another slot to show that opening through EditEmailList sets them to kSlot.
    mel::ListOwner = 9;  // another logger's editor was the last one
    mv::CurrentVeloMiner = 9;

    QObject scope;
    bool checked = false;
    // No is queued for Clear All, so the tables are kept; the list is then replaced in the box.
    responder.queueButton(dlg::vbNo);
    // A zero-delay timer runs only once events are processed, which happens inside EditEmailList's
    // wait, so the checks run while the editor is the active modal widget.
    QTimer::singleShot(0, &scope, [&] {
        frmUnloadLists& f = frmUnloadLists::instance();
        EXPECT_EQ(QApplication::activeModalWidget(), &f);
        EXPECT_EQ(mel::ListType, QStringLiteral("Email"));
        EXPECT_EQ(mel::ListOwner, kSlot);
        EXPECT_EQ(mv::CurrentVeloMiner, kSlot);
        EXPECT_EQ(f.windowTitle(), QStringLiteral(" Email Liste f\u00fcr VX422 on Com 4"));
        EXPECT_EQ(f.cmdDeleteAllEmails->text(), QStringLiteral("Alles l\u00f6schen"));
        EXPECT_EQ(f.lblDescription->text(), QStringLiteral("Beschreibung"));
        EXPECT_EQ(f.lblEmailAddresses->text(), QStringLiteral("Adressen"));
        EXPECT_EQ(f.cmdOk->text(), QStringLiteral("OK"));
        f.cmdDeleteAllEmails->click();
        f.txtList->setPlainText(QStringLiteral("all@site.org\nmore@site.org"));
        checked = true;
        f.cmdOk->click();
    });
    // Returns only after Ok has written the list and closed the editor.
    EditEmailList(kSlot);
    EXPECT_TRUE(checked);
    EXPECT_FALSE(frmUnloadLists::isLoaded()) << "it returns once the editor has closed";
    ASSERT_EQ(responder.boxes().size(), 1u);
    EXPECT_EQ(responder.boxes()[0].title, QStringLiteral(" veloMiner Abholung"));
    EXPECT_EQ(responder.boxes()[0].text, QStringLiteral("Alles entfernen ?     "));
    EXPECT_EQ(ListFile(), QByteArray("0:all@site.org\r\n0:more@site.org\r\n"));
}

// The logger window's button opens the editor captioned with that window's logger, also
// when another logger's window was opened or handled last.
TEST_F(EmailListEditor, TheCaptionNamesTheWindowsOwnLogger) {
    mv::VeloMinerLinkType[kSlot] = links::LinkType::Ethernet;
    mv::IpAddress[kSlot] = QStringLiteral("10.0.0.5");
    mv::IpPort[kSlot] = QStringLiteral("23");
    modJobs::VeloMinerLabel = QStringLiteral("VX722 via Modem on Com 9");

    QObject scope;
    QString caption;
    // The callback records the caption and closes the editor, which ends the wait started by the
    // button click.
    QTimer::singleShot(0, &scope, [&] {
        frmUnloadLists& f = frmUnloadLists::instance();
        caption = f.windowTitle();
        f.close();
    });
    logger->cmdEditEmailList->click();
    EXPECT_EQ(caption, QStringLiteral(" Email List for the VX422 at 10.0.0.5:23"));
}

}  // namespace
