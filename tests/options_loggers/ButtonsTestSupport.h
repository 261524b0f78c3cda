#pragma once

#include <gtest/gtest.h>

#include <QPointer>
#include <QString>
#include <functional>
#include <map>

#include "options/loggers/frmVeloMiners.h"
#include "platform/Dialogs.h"
#include "tests/common/TestEnv.h"

namespace buttonstest {

// A logger's record fields that differ from the job-based test logger's (field number ->
// text). That logger: VX422 on COM 3, key "::7", description "North_Weir".
using Fields = std::map<int, QString>;

// A control panel started from an install folder of its own with loggers in found.ini,
// its options window loaded; every box answered by script.
class LoggerButtonsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // options.ini and found.ini written with these loggers (slots 1 on) and read as the
    // start-up reads them.
    void store(const std::vector<Fields>& loggers);
    // The slot's settings window, opened as the options window's View button opens it.
    QPointer<frmVeloMiners> open(int slot);
    // A field of found.ini's line (1 on) as the file holds it now.
    QString foundField(int line, int field) const;
    // Runs `act` on the modal dialogue that `show` opens, once it is up; `show` returns
    // when the dialogue has closed. Fails when no dialogue of that class came up.
    template <class Dialog>
    void onModal(const std::function<void(Dialog&)>& act, const std::function<void()>& show) {
        bool seen = false;
        whileModal(
            [&](QWidget* w) {
                auto* dialog = qobject_cast<Dialog*>(w);
                ASSERT_NE(dialog, nullptr) << "another window is modal";
                seen = true;
                act(*dialog);
            },
            show);
        EXPECT_TRUE(seen);
    }

    testenv::TempHome home;
    platform::Dialogs::ScriptedResponder responder;

private:
    // Runs `show`; once a modal window is up inside it, `act` runs on that window, and a
    // modal window still open afterwards is closed.
    static void whileModal(const std::function<void(QWidget*)>& act, const std::function<void()>& show);
};

}  // namespace buttonstest
