// The unload utility's windows, opened as the program opens them, in each setting: every
// text readable, every window on the screen.
#include <gtest/gtest.h>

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
    // One font in the whole window.
    EXPECT_EQ(window.cmdUnload.font().toString().toStdString(), window.font().toString().toStdString());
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
