// The control panel's jobs of a job-based logger on a serial line: the job list read from
// the answer to "DIRJOBS", then the deletion of one listed job or of all of them, with
// the logger's answers ("CURJOB", the refusal of a job that holds data or not, the
// confirmations or not), echoed or not, and the user's Yes or No. Whatever the logger
// says: a listed job is a name without blanks, commas or line ends; no line but the
// dialogue's own commands reaches the logger, a job name only whole between quotes; data
// is deleted only after the logger said the job holds some and the user agreed (or boxes
// are off), and after a No nothing follows the first DELJOB.
#include <fuzzer/FuzzedDataProvider.h>

#include <QStringList>
#include <memory>

#include "library/frmTaskbar.h"
#include "library/modJobs.h"
#include "library/modMaintenanceState.h"
#include "library/modOptions.h"
#include "platform/Dialogs.h"
#include "platform/FakeSerial.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/ScriptedLogger.h"
#include "tests/fuzz/panel/PanelFuzz.h"

using panelfuzz::Require;

namespace {

constexpr char kHasData[] = "not deleted - it has data";

// An answer of the input's text, with or without what a passing answer holds.
QByteArray Answer(FuzzedDataProvider& in, const char* passing) {
    QByteArray text = fuzzinput::Bytes(in.ConsumeRandomLengthString(24));
    if (in.ConsumeBool()) text = passing + text + "\r\n";
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    panelfuzz::Start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    panelfuzz::ResetProgram();
    platform::FakeSerialLine* line = panelfuzz::OpenComLine();
    auto logger = std::make_unique<fuzzline::ScriptedLogger>(line, in.ConsumeBool());
    modOptions::ShowMessages = in.ConsumeBool();
    const bool yes = in.ConsumeBool();
    panelfuzz::Boxes().onBox =
        [yes](const platform::Dialogs::Box& box) -> std::optional<platform::Dialogs::Answer> {
        if (box.buttons() != platform::Dialogs::vbYesNo) return std::nullopt;
        return platform::Dialogs::Answer{yes ? platform::Dialogs::vbYes : platform::Dialogs::vbNo, {}, false};
    };

    // The job list: whatever reaches the reply buffer while the list is read.
    logger->answer("DIRJOBS", {fuzzinput::Bytes(in.ConsumeRandomLengthString(64))});
    modJobs::JobNames[1] = QStringLiteral("earlier");
    modJobs::GetJobList();
    const QString answer = frmTaskbar::instance().txtCharacterWindow.Text();
    Require(modJobs::NoJobListReply == (answer.size() < 3), "a list of fewer than 3 characters is none");
    if (modJobs::NoJobListReply)
        Require(modJobs::JobNames[1] == QLatin1String("earlier"), "no list keeps the last");
    bool ended = false;
    QStringList jobs;
    for (int n = 1; n <= modJobs::kMaxJobs; ++n) {
        const QString& job = modJobs::JobNames[n];
        if (job.isEmpty()) {
            ended = true;
            continue;
        }
        Require(!ended, "the list ends at its first empty entry");
        Require(!job.contains(QLatin1Char(' ')) && !job.contains(QLatin1Char(',')) &&
                    !job.contains(QLatin1Char('\r')) && !job.contains(QLatin1Char('\n')),
                "a listed job is a name of its own", job);
        jobs << job;
    }

    // The deletion of a listed job, or of all of them.
    const QString job = jobs.isEmpty() || in.ConsumeBool()
                            ? modJobs::kAllJobs
                            : jobs[in.ConsumeIntegralInRange<qsizetype>(0, jobs.size() - 1)];
    modMaintenanceState::JobToDelete = job;
    const QByteArray quoted = "\"" + job.toLatin1() + "\"";
    const bool all = job == modJobs::kAllJobs;
    logger->answer("CURJOB", {fuzzinput::Bytes(in.ConsumeRandomLengthString(12)) + "\r\n"});
    const QByteArray refusal = Answer(in, kHasData);
    logger->answer(all ? "DELJOB*" : "DELJOB" + quoted, {refusal});
    for (const QByteArray& command : {QByteArray("DELALARMS*"), QByteArray("DELDATA*"), "DELDATA" + quoted})
        logger->answer(command, {Answer(in, "deleted")});
    logger->answer(all ? "DELJOB*" : "DELJOB" + quoted, {Answer(in, "done")});
    const qsizetype listed = logger->commands().size();
    modJobs::DeleteJobs();

    const QList<QByteArray> sent = logger->commands().mid(listed);
    const QList<QByteArray> known{"CURJOB",          "/M/E",       "H",        "DELJOB*",
                                  "DELJOB" + quoted, "DELALARMS*", "DELDATA*", "DELDATA" + quoted};
    bool dataGone = false;
    qsizetype firstDelete = -1;
    for (qsizetype k = 0; k < sent.size(); ++k) {
        Require(known.contains(sent[k]), "only the dialogue's own commands reach the logger",
                QString::fromLatin1(sent[k]));
        if (firstDelete < 0 && sent[k].startsWith("DELJOB")) firstDelete = k;
        dataGone = dataGone || sent[k].startsWith("DELDATA") || sent[k].startsWith("DELALARMS");
    }
    if (dataGone) {
        Require(refusal.contains(kHasData), "data is deleted only when the logger said the job holds some");
        Require(!modOptions::ShowMessages || yes, "data is deleted only when the user agreed");
    }
    if (modOptions::ShowMessages && !yes && firstDelete >= 0)
        Require(sent.size() == firstDelete + 1, "after a No nothing follows the first DELJOB");
    return 0;
}
