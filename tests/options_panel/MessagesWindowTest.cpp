/*
 * Tests of the messages window: where it is placed when it opens, what opening does to the options
 * window and how the bar looks, and what closing writes before the program ends. The fixture
 * clears any loaded instance and records each program end with a snapshot of options.ini and of
 * the loaded flag taken at that moment, so a test can see what closing had already saved. Each
 * case unloads the window and sets the stored options before instance() builds it, because
 * placement is read only when the window loads.
 */
#include <gtest/gtest.h>

#include <QProgressBar>
#include <algorithm>

#include "library/modLanguage.h"
#include "library/modMessages.h"
#include "library/modOptions.h"
#include "library/modPanelState.h"
#include "library/modVeloMinerSettings.h"
#include "options/panel/frmMessages.h"
#include "options/panel/frmOptions.h"
#include "platform/EndProgram.h"
#include "tests/library/DialogueTestSupport.h"

namespace {

using dialoguetest::DialogueTest;

// Twips per pixel that the tests assume when turning stored twips into window coordinates; for
// example, 1500 twips is 100 pixels.
constexpr int kTwips = 15;

// Each test loads the messages window itself, after it has set the options it reads.
class MessagesWindowOpening : public DialogueTest {
protected:
    void SetUp() override {
        DialogueTest::SetUp();
        // Unloading here makes the first instance() in each test the one that runs the opening,
        // with the options that test sets.
        frmMessages::unloadInstance();
        // The handler stands in for ending the program, so a close is observed without the test
        // process exiting.
        platform::SetEndHandler([this](int code) {
            ends.push_back(code);
            // What was on disk and in memory when the program ended.
            optionsAtEnd = QString::fromUtf8(home.readFile(QStringLiteral("options.ini")));
            loadedAtEnd = modPanelState::MessagesWindowLoaded;
        });
    }
    void TearDown() override {
        platform::SetEndHandler(nullptr);
        DialogueTest::TearDown();
    }

    std::vector<int> ends;
    QString optionsAtEnd;
    // Starts true, so a test sees false only if the window was already marked unloaded when the
    // end ran.
    bool loadedAtEnd = true;
};

TEST_F(MessagesWindowOpening, TheWindowGoesWhereItWasOrUnderTheOptionsWindow) {
    struct Case {
        double top, left;  // stored, twips
        bool underOptions;
    };
    // Moving the window to (40, 20) pixels should store 20 × 15 = 300 for the top and 40 × 15 =
    // 600 for the left.
    const Case cases[] = {
        {0, 0, true},         {1500, 0, false},  // one coordinate set: both are applied, the zero one too
        {0, 3000, false},     {1500, 3000, false},
        {1e20, -1e20, false},  // a damaged options.ini: held to a range, not undefined
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "top " << c.top << " left " << c.left);
        frmMessages::unloadInstance();
        frmOptions& options = frmOptions::instance();
        options.move(300, 200);
        modOptions::MessagesTop = c.top;
        modOptions::MessagesLeft = c.left;

        frmMessages& f = frmMessages::instance();
        // The expected coordinate is clamped to ±1e6 twips before the int cast; for the 1e20 case
        // that gives 66666 and -66666 pixels after dividing by 15.
        const auto held = [](double twips) { return static_cast<int>(std::clamp(twips, -1e6, 1e6)); };
        QPoint expected(held(c.left) / kTwips, held(c.top) / kTwips);
        if (c.underOptions) {
            // Centred on the options window, 2300 twips below its top.
            const QRect o = options.frameGeometry();
            // Worked in twips with integer division: options at x 300, with a 400-pixel options
            // frame and a 442-pixel window frame, give 4500 + 3000 - 3315 = 4185 twips, which is
            // 279 pixels.
            const int left = o.x() * kTwips + o.width() * kTwips / 2 - f.frameGeometry().width() * kTwips / 2;
            // With the options at y 200, the top is 3000 + 2300 = 5300 twips, which is 353 pixels
            // after truncation.
            expected = QPoint(left / kTwips, (o.y() * kTwips + 2300) / kTwips);
        }
        EXPECT_EQ(f.pos(), expected);
    }
}

TEST_F(MessagesWindowOpening, OpeningLocksTheOptionsAndShowsAnEmptyBarOnTop) {
    frmOptions& options = frmOptions::instance();
    frmMessages& f = frmMessages::instance();
    EXPECT_TRUE(modPanelState::MessagesWindowLoaded);
    EXPECT_FALSE(options.cmdOk->isEnabled()) << "the options controls are locked";
    EXPECT_FALSE(options.cmdUnload_FindVelominers->isEnabled());
    EXPECT_TRUE(f.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(f.windowType(), Qt::Tool) << "no task-bar button";
    EXPECT_TRUE(f.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_EQ(f.windowTitle(), QStringLiteral(" veloMiner KoHaul"));
    // 6630 by 375 twips is 442 by 25 pixels.
    EXPECT_EQ(f.size(), QSize(6630 / kTwips, 375 / kTwips));
    EXPECT_EQ(f.minimumSize(), f.maximumSize()) << "a fixed border";
    EXPECT_EQ(f.pbMessages->geometry(), QRect(0, 0, f.width(), 375 / kTwips));
    EXPECT_EQ(f.progressValue(), 0);
    EXPECT_EQ(f.progressMaximum(), 100);

    modMessages::ShowStatus(QStringLiteral("Checking"));
    EXPECT_EQ(f.windowTitle(), QStringLiteral("<- Checking"));

    // Hidden and shown again it stays loaded: the opening does not run again.
    modMessages::ShowMessagesWindow();
    const QPoint placed = f.pos();
    modMessages::HideMessagesWindow();
    // Changing the stored position after the first opening must not move the window, since
    // placement runs only when it loads.
    modOptions::MessagesTop = modOptions::MessagesLeft = 4500;
    modMessages::ShowMessagesWindow();
    EXPECT_EQ(f.pos(), placed);
}

TEST_F(MessagesWindowOpening, ClosingWritesThePositionAndTheLoggersAndEndsTheProgram) {
    struct Case {
        QPoint moveTo;  // (-1, -1): not moved
        bool language;
        QString top, left, caption;
    };
    const Case cases[] = {
        // Not moved: the stored twips stay exactly as they were.
        {{-1, -1}, false, "1000", "2000", "<- KoHaul is Exiting ..."},
        {{40, 20}, false, "300", "600", "<- KoHaul is Exiting ..."},
        {{-1, -1}, true, "1000", "2000", "<- Programm endet ..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption.toStdString() + " " + c.left.toStdString());
        frmMessages::unloadInstance();
        ends.clear();
        modLanguage::LanguageInUse = c.language;
        // When LanguageInUse is set, the closing caption uses text number 540; otherwise the
        // English caption is shown.
        modLanguage::SetLangText(540, QStringLiteral("Programm endet"));
        modOptions::MessagesTop = 1000;
        modOptions::MessagesLeft = 2000;
        // This logger record must appear in found.ini, with a CRLF ending, once the close has
        // ended the program.
        modVeloMinerSettings::SettingsRecords[1] = QStringLiteral("127.0.0.1:5001,VX422,");

        modMessages::ShowMessagesWindow();
        frmMessages& f = frmMessages::instance();
        // (-1, -1) leaves the window where the opening put it, so the stored twips should be
        // written back unchanged.
        if (c.moveTo.x() >= 0) f.move(c.moveTo);
        f.close();

        // Closing ends the program exactly once, with code 0, and by then the window is no longer
        // marked loaded.
        EXPECT_EQ(ends, std::vector<int>{0});
        EXPECT_FALSE(loadedAtEnd);
        EXPECT_EQ(f.windowTitle(), c.caption);
        EXPECT_TRUE(
            optionsAtEnd.contains(QStringLiteral("\r\nMessagesTop=") + c.top + QStringLiteral("\r\n")))
            << optionsAtEnd.toStdString();
        EXPECT_TRUE(
            optionsAtEnd.contains(QStringLiteral("\r\nMessagesLeft=") + c.left + QStringLiteral("\r\n")));
        EXPECT_EQ(home.readFile(QStringLiteral("found.ini")), "1veloMinerSettings=127.0.0.1:5001,VX422,\r\n");
    }
}

}  // namespace
