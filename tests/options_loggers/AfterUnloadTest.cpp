// The after-unload dialogue: the program kohaul starts after a logger's deliveries (chosen,
// stored as an absolute path to an existing program) and the logger command it sends.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <optional>
#include <vector>

#include "library/modLanguage.h"
#include "library/modVeloMinerSettings.h"
#include "options/loggers/frmRun.h"
#include "platform/SmallFile.h"
#include "tests/common/TestEnv.h"
#include "tests/options_loggers/ButtonsTestSupport.h"

namespace {

namespace dlg = platform::Dialogs;
namespace vms = modVeloMinerSettings;

// Slot 1's program before each dialogue opens. A refused choice must leave it unchanged, and the
// default test logger of slot 1 is expected to show this same path.
constexpr auto kStoredProgram = "/usr/local/bin/after-unload";

class AfterUnload : public buttonstest::LoggerButtonsTest {
protected:
    // A file in the test's folder; executable when asked.
    QString makeFile(const QString& name, bool executable) const {
        const QString path = home.root() + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        // Without the flag, the file keeps the mode open() gave it, so notes.txt serves as the
        // file that is not a program.
        if (executable) file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
};

// The scripted chooser answers each case with a path or with Cancel. The test then checks
// RunAfterUnload[1], the dialogue's box and button, the message boxes and found.ini field 77.
TEST_F(AfterUnload, ProgramIsStoredAsTheAbsolutePathOfAnExistingProgram) {
    const QString program = makeFile("after unload", true);
    const QString text = makeFile("notes.txt", false);
    // Settings records are split on commas, as foundField splits them, so a path holding one must
    // be refused.
    const QString comma = makeFile("a,b", true);
    QDir().mkpath(home.root() + "/folder");
    // Programs kohaul would not start: in a folder others may change (a shared install folder),
    // and, where root can give it away, another user's.
    const QString shared = home.root() + "/shared";
    QDir().mkpath(shared);
    const QString inShared = makeFile("shared/after", true);
    // Mode 0777 lets group and others write the folder, which makes the program inside it
    // refusable.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0777), 0);
    const QString theirs = makeFile("theirs", true);
    // The && calls GiveToOtherUser only when running as root. If it is not called, or it fails,
    // the case for another user's program is left out below.
    const bool othersPlanted = ::geteuid() == 0 && testenv::GiveToOtherUser(theirs, 0755);
    // arg("%1", reason) fills %2 and puts back a literal %1, which each case fills later with its
    // chosen path. The trailing spaces belong to the expected text.
    const QString wouldNotStart =
        "KoHaul would not start %1 after the unload: %2. Please choose a program that "
        "no one but you (or root) may change, in folders no one else may change.     ";
    struct Case {
        const char* name;
        std::optional<QString> chosen;  // nullopt: Cancel
        QString stored;                 // what RunAfterUnload holds afterwards
        QString refusal;                // %1 the path; empty: taken
    };
    // The relative name resolves only because the working folder is home.root() while the dialogue
    // runs. Cancel empties the stored program instead of keeping the old one.
    std::vector<Case> cases = {
        {"a program", program, program, ""},
        {"a program named relative to the current folder", "after unload", program, ""},
        {"cancelled: the program removed", std::nullopt, "", ""},
        {"not a program", text, kStoredProgram,
         "The file %1 is not a program this computer can run. Please choose a program.     "},
        {"a folder", home.root() + "/folder", kStoredProgram,
         "The file %1 is not a program this computer can run. Please choose a program.     "},
        {"no such file", home.root() + "/gone", kStoredProgram, "The file %1 doesn't exist.     "},
        {"a path the settings cannot hold", comma, kStoredProgram,
         "The path %1 holds a \",\", which the settings cannot store. Please choose a program whose path has "
         "none.     "},
        {"a program in a folder others may change", inShared, kStoredProgram,
         wouldNotStart.arg("%1", "others may change the folder " + shared + " (chmod go-w " + shared +
                                     " makes it yours alone)")},
    };
    if (othersPlanted)
        cases.push_back({"another user's program", theirs, kStoredProgram,
                         wouldNotStart.arg("%1", "it belongs to " + platform::UserName(testenv::OtherUser()) +
                                                     ", not to you or root")});
    store({{}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that boxes() holds only this case's chooser and refusal.
        responder.clear();
        QPointer<frmVeloMiners> window = open(1);
        ASSERT_TRUE(window);
        // Set after the window opens but before the dialogue does, so every case starts from the
        // same stored program.
        vms::RunAfterUnload[1] = kStoredProgram;
        if (c.chosen)
            responder.queueText(*c.chosen);
        else
            responder.queueCancel();
        const testenv::CurrentFolder elsewhere(home.root());
        onModal<frmRun>(
            [&](frmRun& d) {
                EXPECT_EQ(d.windowTitle(), QStringLiteral(" Run a Program After Unload"));
                EXPECT_TRUE(d.txtRun->isReadOnly());
                EXPECT_EQ(d.txtRun->text(), QString(kStoredProgram));
                EXPECT_EQ(d.cmdEdit->text(), QStringLiteral("Edit"));
                d.cmdEdit->click();
                // appPath ends with a slash, hence the one appended to currentPath.
                EXPECT_EQ(QDir::currentPath() + QLatin1Char('/'), home.appPath())
                    << "back in the install folder";
                EXPECT_EQ(vms::RunAfterUnload[1], c.stored) << "stored as soon as chosen";
                EXPECT_EQ(d.txtRun->text(), c.stored);
                // Cancel and a taken choice both turn the button to Ok; only a refusal leaves it
                // as Edit.
                EXPECT_EQ(d.cmdEdit->text(),
                          c.refusal.isEmpty() ? QStringLiteral("Ok") : QStringLiteral("Edit"));
                // The close box keeps what was chosen.
            },
            [&] { window->cmdRun->click(); });
        // The chooser is expected first, and a refusal adds exactly one message box after it.
        ASSERT_GE(responder.boxes().size(), 1u);
        EXPECT_EQ(responder.boxes()[0].kind, dlg::Kind::OpenFile);
        EXPECT_EQ(responder.boxes()[0].title, QStringLiteral(" Choose a Program to Run After Unload  ..."));
        if (c.refusal.isEmpty()) {
            EXPECT_EQ(responder.boxes().size(), 1u);
        } else {
            ASSERT_EQ(responder.boxes().size(), 2u);
            EXPECT_EQ(responder.boxes()[1].text, c.refusal.arg(*c.chosen));
        }
        EXPECT_EQ(vms::RunAfterUnload[1], c.stored);
        // Ok on the logger window writes found.ini, so field 77 must match what the dialogue
        // stored, and it is empty after Cancel.
        window->cmdOk->click();
        EXPECT_EQ(foundField(1, 77), c.stored);
    }
}

TEST_F(AfterUnload, CommandIsStoredAsOneLineByOkAndNotByTheCloseBox) {
    const struct Case {
        const char* name;
        QString stored;  // field 78 before
        QString shown;
        QString typed;
        bool ok;              // Ok pressed (else the close box)
        QString after;        // CommandAfterUnload afterwards
        bool refused;         // a box says why, the dialogue stays open
        bool pasted = false;  // over the box's text, as the user pastes: a box says what it lost
    } cases[] = {
        {"typed", "STATUS", "STATUS", "RUNPROG 2", true, "RUNPROG 2", false},
        {"a stored 0 is none", "0", "", "RUNPROG", true, "RUNPROG", false},
        {"set with line breaks", "STATUS", "STATUS", "RUN\r\nPROG\n", true, "RUNPROG", false},
        {"pasted with line breaks", "STATUS", "STATUS", "RUN\r\nPROG\n", true, "RUNPROG", false, true},
        {"closed", "STATUS", "STATUS", "RUNPROG", false, "STATUS", false},
        {"a \",\" the settings cannot hold", "STATUS", "STATUS", "SET 1,2", true, "STATUS", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Calling these by hand resets program state between cases. home and responder are
        // members, so they carry over.
        TearDown();
        SetUp();
        store({{{78, c.stored}}});
        QPointer<frmVeloMiners> window = open(1);
        ASSERT_TRUE(window);
        onModal<frmRun>(
            [&](frmRun& d) {
                EXPECT_EQ(d.windowTitle(), QStringLiteral(" Send a veloMiner Command After Unload"));
                EXPECT_FALSE(d.txtRun->isReadOnly());
                EXPECT_EQ(d.txtRun->text(), c.shown);
                EXPECT_EQ(d.cmdEdit->text(), QStringLiteral("Ok"));
                // Selecting all makes the paste replace the shown text. The box about the lost
                // line break is cleared, so the count below sees only a refusal.
                if (c.pasted) {
                    QApplication::clipboard()->setText(c.typed);
                    d.txtRun->setFocus();
                    d.txtRun->selectAll();
                    testenv::Key(d.txtRun, Qt::Key_V, QString(), Qt::ControlModifier);
                    ASSERT_EQ(responder.boxes().size(), 1u);
                    EXPECT_EQ(responder.boxes()[0].text,
                              QStringLiteral("The pasted text was taken into the command box without a line "
                                             "break, which it cannot hold.     "));
                    responder.clear();
                } else {
                    // setText raises no box, yet Ok still drops the breaks: "RUN\r\nPROG\n" is
                    // stored as RUNPROG.
                    d.txtRun->setText(c.typed);
                }
                if (c.ok) d.cmdEdit->click();
                // Without Ok the dialogue is still open here, and whileModal then closes it the
                // way the close box would.
                EXPECT_EQ(d.isVisible(), c.refused || !c.ok);
            },
            [&] { window->cmdCommand->click(); });
        // Closing and refusing both keep the earlier command.
        EXPECT_EQ(vms::CommandAfterUnload[1], c.after);
        EXPECT_EQ(responder.boxes().size(), c.refused ? 1u : 0u);
        window->cmdOk->click();
        EXPECT_EQ(foundField(1, 78), c.after);
    }
}

TEST_F(AfterUnload, EachWindowEditsItsOwnLogger) {
    store({{}, {{76, "::8"}, {77, "/opt/second"}, {78, "SECOND"}}});
    QPointer<frmVeloMiners> first = open(1);
    QPointer<frmVeloMiners> second = open(2);
    ASSERT_TRUE(first && second);
    // The order alternates between the two windows, so a dialogue that showed the last-used logger
    // instead of its own window's would fail.
    const struct {
        QPointer<frmVeloMiners> window;
        QPushButton* frmVeloMiners::*button;
        QString shown;
    } cases[] = {
        {second, &frmVeloMiners::cmdRun, "/opt/second"},
        {first, &frmVeloMiners::cmdRun, kStoredProgram},
        {second, &frmVeloMiners::cmdCommand, "SECOND"},
        {first, &frmVeloMiners::cmdCommand, "STATUS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        onModal<frmRun>([&](frmRun& d) { EXPECT_EQ(d.txtRun->text(), c.shown); },
                        [&] { ((*c.window).*c.button)->click(); });
        // Pressing either button is expected to make that window's logger, its Tag, the current
        // one.
        EXPECT_EQ(vms::CurrentVeloMiner, c.window->Tag);
    }
}

TEST_F(AfterUnload, CaptionsComeFromTheLanguageTable) {
    modLanguage::LanguageInUse = true;
    for (const auto& [entry, text] :
         std::initializer_list<std::pair<int, const char*>>{{231, "Programm nach dem Abholen"},
                                                            {232, "Befehl nach dem Abholen"},
                                                            {233, "OK"},
                                                            {234, "Wahl"}})
        modLanguage::SetLangText(entry, QString::fromUtf8(text));
    // frmRun reads this static when it is built, so it is set before each construction.
    frmRun::RunAfterMode = RunAfter::Program;
    frmRun program;
    EXPECT_EQ(program.windowTitle(), QStringLiteral(" Programm nach dem Abholen"));
    EXPECT_EQ(program.cmdEdit->text(), QStringLiteral("Wahl"));
    responder.queueCancel();
    const testenv::CurrentFolder kept(QDir::currentPath());  // the chooser returns to the install folder
    program.cmdEdit->click();
    // Cancel answered the click; the button then shows entry 233, just as it shows Ok after Cancel
    // in the program test.
    EXPECT_EQ(program.cmdEdit->text(), QStringLiteral("OK"));
    frmRun::RunAfterMode = RunAfter::Command;
    frmRun command;
    EXPECT_EQ(command.windowTitle(), QStringLiteral(" Befehl nach dem Abholen"));
    EXPECT_EQ(command.cmdEdit->text(), QStringLiteral("OK"));
}

}  // namespace
