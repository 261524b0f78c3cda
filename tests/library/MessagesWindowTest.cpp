/*
 * Tests modMessages, which drives the messages window's progress bar and status line and locks and
 * unlocks controls in the options and logger windows while an operation runs. A fixture derived
 * from DialogueTest unloads the messages window before each test, so in every test the window is
 * first loaded by the call under test. The cases cover when the window is loaded or shown, where a
 * status line goes while the terminal is connecting, which controls stay disabled under the locks,
 * and how a manual setup window leaves the top while a question box is open.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QWidget>

#include "library/modFoundIni.h"
#include "library/modMaintenanceState.h"
#include "library/modMessages.h"
#include "library/modOptions.h"
#include "library/modPanelState.h"
#include "library/modVeloMinerSettings.h"
#include "options/loggers/frmVeloMiners.h"
#include "options/maintenance/frmTerminal.h"
#include "options/panel/frmMessages.h"
#include "options/panel/frmOptions.h"
#include "tests/library/DialogueTestSupport.h"

namespace {

using dialoguetest::DialogueTest;
namespace vm = modVeloMinerSettings;
namespace msg = modMessages;

// Starts each test with the messages window not loaded.
class MessagesWindow : public DialogueTest {
protected:
    void SetUp() override {
        DialogueTest::SetUp();
        frmMessages::unloadInstance();
    }
};

TEST_F(MessagesWindow, TheBarStepsOnlyBelowItsMaximumAndIsLoadedOnlyToBeFilled) {
    msg::ResetProgress(10);
    msg::StepProgress(1);
    EXPECT_FALSE(frmMessages::isLoaded()) << "nothing to reset or step before the window exists";

    msg::FillProgress();
    ASSERT_TRUE(frmMessages::isLoaded());
    frmMessages& f = frmMessages::instance();
    EXPECT_FALSE(f.isVisible()) << "filling the bar loads the window hidden";
    EXPECT_TRUE(modPanelState::MessagesWindowLoaded);

    msg::ResetProgress(10);
    EXPECT_EQ(f.progressValue(), 0);
    // Maximum 10 and value 6: a step of 5 would give 11 and is dropped, a step of 3 gives 9 and is
    // taken, and a step of 1 would reach 10 and is dropped, so only a result strictly below the
    // maximum is taken.
    f.setProgressValue(6);
    msg::StepProgress(5);
    EXPECT_EQ(f.progressValue(), 6);
    msg::StepProgress(3);
    EXPECT_EQ(f.progressValue(), 9);
    msg::StepProgress(1);
    EXPECT_EQ(f.progressValue(), 9) << "the last step is the fill's";

    // Nine steps, then the full bar.
    QList<int> seen;
    // Every value the bar takes is recorded: from 9 it falls to 0, climbs one at a time to 9, and
    // then the fill sets the maximum 10.
    QObject::connect(f.pbMessages, &QProgressBar::valueChanged, [&](int v) { seen << v; });
    msg::AnimateProgress();
    EXPECT_EQ(seen, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST_F(MessagesWindow, TheStatusLineGoesWhereTheOperationIsSeen) {
    msg::ShowStatus(QStringLiteral("before"));
    EXPECT_FALSE(frmMessages::isLoaded()) << "a status line loads nothing";

    msg::ShowMessagesWindow();
    frmMessages& f = frmMessages::instance();
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(f.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    msg::ShowStatus(QStringLiteral("Checking"));
    // The status text goes into the messages window's caption after an arrow prefix.
    EXPECT_EQ(f.windowTitle(), QStringLiteral("<- Checking"));

    // The options window closes: no more status lines.
    modPanelState::AbortRequested = true;
    msg::ShowStatus(QStringLiteral("late"));
    EXPECT_EQ(f.windowTitle(), QStringLiteral("<- Checking"));
    modPanelState::AbortRequested = false;

    // A connection for the terminal: its caption, the messages window left alone.
    modPanelState::TerminalConnecting = true;
    // Loading the terminal gives the status a caption to go to.
    frmTerminal::instance();
    msg::ShowStatus(QStringLiteral("Connecting"));
    EXPECT_EQ(frmTerminal::instance().windowTitle(), QStringLiteral(" Connecting"));
    EXPECT_EQ(f.windowTitle(), QStringLiteral("<- Checking"));
    // While a terminal connection is marked as under way, hiding the messages window is expected
    // to do nothing.
    msg::HideMessagesWindow();
    EXPECT_TRUE(f.isVisible());
    frmTerminal::unloadInstance();  // also closes the link
    // With the terminal unloaded, ShowStatus must not load it again, although TerminalConnecting
    // is still set.
    msg::ShowStatus(QStringLiteral("Sending"));
    EXPECT_FALSE(frmTerminal::isLoaded()) << "with the terminal closed the status unloads it";
    modPanelState::TerminalConnecting = false;
    msg::HideMessagesWindow();
    EXPECT_FALSE(f.isVisible());
}

TEST_F(MessagesWindow, LoadingTheWindowLocksTheOptionsControlsAndEnablingHonoursTheLocks) {
    frmOptions& o = frmOptions::instance();
    const QList<QWidget*> all{o.cmdUnload_FindVelominers,
                              o.cmdUnload_Add,
                              o.cmdUnload_View,
                              o.cmdUnload_Delete,
                              o.cmdUnload_Unload,
                              o.cmdTerminal,
                              o.chkUnload_FindPorts,
                              o.cbxUnload_Ports,
                              o.cbxUnload_VeloMiners,
                              o.cmdSMTPTestLogin,
                              o.cmdFTPTestLogin,
                              o.cmdApply,
                              o.cmdCancel,
                              o.cmdOk};
    // Showing the messages window disables all fourteen listed controls.
    msg::ShowMessagesWindow();
    for (QWidget* w : all)
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();

    struct Case {
        bool lockControls;
        bool terminalConnecting;
        QStringList disabled;
    };
    // Apply comes back only for an option changed meanwhile: nothing was changed here.
    const Case cases[] = {
        {false, false, {QStringLiteral("cmdApply")}},
        {true,
         false,
         {QStringLiteral("cmdUnload_FindVelominers"), QStringLiteral("cmdUnload_Add"),
          QStringLiteral("cmdUnload_Delete"), QStringLiteral("cmdApply")}},
        {false, true, {QStringLiteral("cmdTerminal"), QStringLiteral("cmdApply")}},
    };
    // Each case disables and then enables, so the list holds only what the enable step keeps back:
    // LockControls keeps the find, add and delete buttons off, a terminal connection keeps the
    // terminal button off, and Apply stays off in all three cases.
    for (const Case& c : cases) {
        modOptions::LockControls = c.lockControls;
        modPanelState::TerminalConnecting = c.terminalConnecting;
        msg::DisableOptionsControls();
        msg::EnableOptionsControls();
        QStringList disabled;
        for (QWidget* w : all)
            if (!w->isEnabled()) disabled << w->objectName();
        EXPECT_EQ(disabled, c.disabled);
    }
}

TEST_F(MessagesWindow, TheLoggerWindowsButtonsAreLockedAndTheCardOnlyServesTheOlderSeries) {
    for (const char* model : {"VX422", "VX722"}) {
        SCOPED_TRACE(model);
        // Logger window 4 is registered in VeloMinerForms and made the current logger, so the
        // disable and enable calls reach it.
        auto* form = new frmVeloMiners(4);
        VeloMinerForms[4] = form;
        vm::CurrentVeloMiner = 4;
        vm::Model[4] = QLatin1String(model);
        const QList<QPushButton*> buttons{form->cmdCancel,  form->cmdCard,        form->cmdCardClear,
                                          form->cmdFlash,   form->cmdFlashClear,  form->cmdOk,
                                          form->cmdProgram, form->cmdProgramClear};
        msg::ShowMessagesWindow();
        msg::DisableVeloMinerFormButtons();
        for (QPushButton* b : buttons)
            EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
        msg::EnableVeloMinerFormButtons();
        // Only the model treated as older gets its card buttons back; every other button comes
        // back for both models.
        const bool older = QLatin1String(model) == QLatin1String("VX722");
        for (QPushButton* b : buttons) {
            const bool card = b == form->cmdCard || b == form->cmdCardClear;
            EXPECT_EQ(b->isEnabled(), !card || older) << b->objectName().toStdString();
        }
        // Enabling the logger window's buttons also leaves the messages window hidden.
        EXPECT_FALSE(frmMessages::instance().isVisible());
        delete form;
    }
}

TEST_F(MessagesWindow, OnlyLoggerWindowsThatExistAndShowAreCounted) {
    // Slot 2 stays empty and window 1 exists but is hidden at first, so only window 3 counts until
    // window 1 is shown.
    VeloMinerForms[1] = new frmVeloMiners(1);
    VeloMinerForms[3] = new frmVeloMiners(3);
    VeloMinerForms[3]->show();
    EXPECT_EQ(msg::CountVisibleVeloMinerForms(), 1);
    VeloMinerForms[1]->show();
    EXPECT_EQ(msg::CountVisibleVeloMinerForms(), 2);
}

TEST_F(MessagesWindow, TheManualSetupWindowStepsBackForABoxWhileItIsOpen) {
    QWidget setup(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    // A plain window gets the setup form's object name and the on-top flag, and it is expected to
    // be found by that name.
    setup.setObjectName(QStringLiteral("frmAddVeloMiner"));
    setup.show();
    auto onTop = [&] { return setup.windowFlags().testFlag(Qt::WindowStaysOnTopHint); };

    msg::ClearTopmost();
    EXPECT_TRUE(onTop()) << "nothing while the window is not marked open";

    // Only with AddFormOpen set does ClearTopmost take the window off the top; SetTopmost puts it
    // back, and the window stays visible throughout.
    modMaintenanceState::AddFormOpen = true;
    msg::ClearTopmost();
    EXPECT_FALSE(onTop());
    EXPECT_TRUE(setup.isVisible());
    msg::SetTopmost();
    EXPECT_TRUE(onTop());
    EXPECT_TRUE(setup.isVisible());

    // The logger deletion's question is asked with the window behind it.
    vm::SettingsRecords[1] = QStringLiteral("1,VX422,");
    bool behind = false;
    // The scripted answer records whether the window was off the top while the question was open,
    // and then answers No.
    responder.onBox = [&](const platform::Dialogs::Box&) -> std::optional<platform::Dialogs::Answer> {
        behind = !onTop();
        platform::Dialogs::Answer no;
        no.button = platform::Dialogs::vbNo;
        return no;
    };
    modFoundIni::DeleteVeloMiner(1);
    EXPECT_TRUE(behind);
    EXPECT_TRUE(onTop());
    // Answering No leaves the logger's settings record unchanged, and the window is back on top
    // afterwards.
    EXPECT_EQ(vm::SettingsRecords[1], QStringLiteral("1,VX422,"));
}

}  // namespace
