// The mail server's replies as kohaul's e-mail reads them: judged by the status code at
// the start of a reply's last line. A verdict, once the lines received give one, never
// changes with the lines that follow; and the wait on the reply buffer, fed in chunks the
// input decides, comes to the verdict the whole text gives.

#include <fuzzer/FuzzedDataProvider.h>

#include <QStringList>

#include "platform/HiddenTextBox.h"
#include "tests/fuzz/unload/FuzzSupport.h"
#include "unload/delivery/modSMTP.h"

namespace {

namespace reply = modServerReply;

// What the mail dialogue waits for.
const char* const kMarkers[] = {"220", "250", "334 VXNlcm5hbWU6", "334 UGFzc3dvcmQ6", "235", "354", "221"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzsupport::Initialize(argc, argv, 1.0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    QStringList markers;
    const int count = in.ConsumeIntegralInRange(1, 2);
    for (int n = 0; n < count; ++n)
        markers << QLatin1String(kMarkers[in.ConsumeIntegralInRange<size_t>(0, std::size(kMarkers) - 1)]);
    QStringList chunks = fuzzsupport::Chunks(in, 48, 8000);
    QString text = chunks.join(QString());

    // Once a line decides, no later line changes the verdict.
    const int whole = reply::JudgeReply(text, markers);
    for (qsizetype end = text.indexOf(QLatin1Char('\n')); end >= 0;
         end = text.indexOf(QLatin1Char('\n'), end + 1)) {
        const int early = reply::JudgeReply(text.left(end + 1), markers);
        if (early != reply::kPending) {
            fuzzsupport::Check(early == whole, "a verdict stays when more lines come");
            break;
        }
    }
    fuzzsupport::Check(
        whole == reply::kPending || whole == reply::kRefused || (whole >= 0 && whole < markers.size()),
        "a verdict names a marker");
    const bool single = reply::JudgeReply(text, markers.constFirst()) == modSMTP::ReplyVerdict::Pending;
    fuzzsupport::Check(
        single == (reply::JudgeReply(text, QStringList{markers.constFirst()}) == reply::kPending),
        "both forms of the judgement agree");

    // The wait, with a last line that decides, so no input waits for the time-out.
    const QString tail = QStringLiteral("\r\n") + markers.constFirst() + QStringLiteral(" done\r\n");
    chunks << tail;
    text += tail;
    platform::HiddenTextBox buffer;
    fuzzsupport::Feeder feeder(chunks, [&buffer](const QString& chunk) { buffer.append(chunk); });
    const int waited = reply::AwaitReply(buffer, markers, 30000);
    fuzzsupport::Check(waited == std::max(reply::JudgeReply(text, markers), reply::kRefused),
                       "the wait comes to the whole text's verdict");
    return 0;
}
