// The unload utility's windows, opened as the program opens them, in each setting: every
// text readable, every window on the screen.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <algorithm>

#include "tests/unload_support/UnloadTestSupport.h"
#include "tests/window_fit/WindowFitCheck.h"
#include "unload/engine/frmJob.h"
#include "unload/engine/frmSmart.h"
#include "unload/support/modAppPath.h"
#include "unload/support/modLanguage.h"
#include "unload/support/modOptions.h"
#include "unload/support/modVeloMinerSettings.h"

namespace {

using windowfit::Setting;
namespace vms = modVeloMinerSettings;

class UnloadWindows : public unloadtest::UnloadTest, public ::testing::WithParamInterface<Setting> {
protected:
    void SetUp() override {
        // Closed last on a larger screen than this one.
        modOptions::SmartTop = QStringLiteral("16000");
        modOptions::SmartLeft = QStringLiteral("19000");
        if (GetParam() == Setting::LongLanguage) {
            windowfit::CopyLongLanguage(home.appPath());
            modOptions::Language = windowfit::kLongLanguage;
            modLanguage::LanguageInUse = true;
            ASSERT_TRUE(modLanguage::LoadLanguageFile());
        }
    }

    windowfit::FontScope font{GetParam()};
};

// Idle and during a run, when the button reads "Stop".
TEST_P(UnloadWindows, UnloadWindow) {
    frmSmart& window = frmSmart::Load();
    windowfit::ExpectReadable(GetParam(), window, QStringLiteral("frmSmart"));
    window.cmdUnload.setText(modLanguage::LanguageInUse ? modLanguage::GetLangText(900)
                                                        : QStringLiteral("Stop"));
    windowfit::ExpectReadable(GetParam(), window, QStringLiteral("frmSmart-running"));
    // The button's caption is 12 pt, larger than the window's text, or as large as that
    // where the window's is larger, in a sans-serif face.
    const QFontInfo caption(window.cmdUnload.font());
    EXPECT_NEAR(caption.pointSizeF(), std::max(12.0, QFontInfo(window.font()).pointSizeF()), 0.5);
    EXPECT_FALSE(caption.fixedPitch());
    EXPECT_NE(caption.styleHint(), QFont::Serif);
}

TEST_P(UnloadWindows, JobChooser) {
    frmSmart::Load();
    vms::CurrentVeloMiner = 1;
    vms::Model[1] = QStringLiteral("VX422");
    frmJob& chooser = frmJob::instance();
    chooser.cbxJobs.addItems({QStringLiteral("FLOW_2024"), QStringLiteral("LEVEL")});
    chooser.cbxJobs.setCurrentIndex(0);
    windowfit::ExpectReadable(GetParam(), chooser, QStringLiteral("frmJob"));
    frmJob::unloadInstance();
}

INSTANTIATE_TEST_SUITE_P(Settings, UnloadWindows,
                         ::testing::Values(Setting::English, Setting::LongLanguage, Setting::LargeFont),
                         windowfit::TestName);

}  // namespace
