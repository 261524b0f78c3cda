/*
 * Finds and starts kohaul for the control panel, and reports when it is missing or will not start.
 * FindKohaul and StartKohaul both look for the program through the platform layer with the install
 * folder AppPath. StartKohaul fills a Launch from what was found and runs it in that folder. Each
 * failure goes to ReportProgramFailure, in English or in the language table's words.
 */
#include "options/panel/StartKohaul.h"

#include "library/modAppPath.h"
#include "library/modLanguage.h"
#include "platform/ProgramLauncher.h"

namespace panel {

namespace {
const QString kKohaul = QStringLiteral("kohaul");
const QString kFiveBlanks = QStringLiteral("     ");
}  // namespace

QString FindKohaul() {
    return platform::FindProgram(kKohaul, modAppPath::AppPath);
}

void ReportKohaulMissing() {
    using modLanguage::GetLangText;
    const QString& install = modAppPath::AppPath;
    // Both places looked in are named, in the language's words where it has them.
    const QString text = modLanguage::LanguageInUse
                             ? GetLangText(531) + QLatin1Char(' ') + platform::ProgramBesideUs(kKohaul) +
                                   QStringLiteral(", ") + install + kKohaul + QLatin1Char(' ') +
                                   GetLangText(532) + QLatin1Char('.')
                             : platform::ProgramNotFoundText(kKohaul, install);
    platform::ReportProgramFailure(text + kFiveBlanks, QString());
}

bool StartKohaul(const QStringList& arguments) {
    platform::Launch launch;
    // The found path and its held flag are both copied into the launch, together with the
    // arguments and the install folder.
    const platform::FoundProgram found = platform::LookForProgram(kKohaul, modAppPath::AppPath);
    launch.program = found.path;
    launch.held = found.held;
    launch.arguments = arguments;
    launch.workingFolder = modAppPath::AppPath;
    // An empty path means neither folder holds kohaul: the missing report is shown and no start is
    // tried.
    if (launch.program.isEmpty()) {
        ReportKohaulMissing();
        return false;
    }
    QString why;
    // On failure StartProgram may leave why empty; the report then gives a general reason instead.
    if (platform::StartProgram(launch, &why)) return true;
    platform::ReportProgramFailure(
        QStringLiteral("The file ") + launch.program + QStringLiteral(" could not be started: ") +
            (why.isEmpty() ? QStringLiteral("it is not a program this computer can run") : why) +
            QLatin1Char('.') + kFiveBlanks,
        QString());
    return false;
}

}  // namespace panel
