// The control panel's modem dialogue: a command ("ate0v1", the dial, the hang-up) and the
// modem's answer on a serial line, echoed or not, in chunks the input decides. The result
// is judged by a line of its own: the chunks and the echo never change it, a passing
// result is a whole line of the answer (a number given for a word, as after ATV0, counted
// as its word) that starts with the result wanted, and no line the modem did not send passes.
#include <fuzzer/FuzzedDataProvider.h>

#include <QStringList>
#include <QTimer>
#include <memory>

#include "library/frmTaskbar.h"
#include "library/modMaintenanceState.h"
#include "library/modModem.h"
#include "library/modReply.h"
#include "options/maintenance/modConnect.h"
#include "platform/FakeSerial.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/ScriptedLogger.h"
#include "tests/fuzz/panel/PanelFuzz.h"

using panelfuzz::Require;

namespace {

struct Exchange {
    const char* command;
    const char* wanted;
};
const Exchange kExchanges[] = {{"ate0v1", "OK"}, {"atdt0123456", "CONNECT"}, {"at&h", "OK"}, {"at", "OK"}};

struct Outcome {
    bool passed = false;
    QString reply;
    bool operator==(const Outcome&) const = default;
};

// The exchange on a fresh line; the wait is cancelled once the whole answer is in the
// buffer, so it ends by its rule and never by time.
Outcome Ask(const Exchange& x, const QByteArray& answer, const QList<int>& sizes, bool echo) {
    panelfuzz::ResetProgram();
    platform::FakeSerialLine* line = panelfuzz::OpenComLine();
    auto modem = std::make_unique<fuzzline::ScriptedLogger>(line, echo);
    modem->answer(x.command, fuzzline::Cut(answer, sizes));
    modReply::DefaultReplyTimeout = 1e9;
    const qsizetype whole = answer.size() + (echo ? qstrlen(x.command) + 2 : 0);
    auto scope = std::make_unique<QObject>();
    std::function<void()> watch = [&] {
        if (modem->idle() && frmTaskbar::instance().txtCharacterWindow.Length() >= whole) {
            modMaintenanceState::CancelRequested = true;
            return;
        }
        QTimer::singleShot(1, scope.get(), watch);
    };
    QTimer::singleShot(1, scope.get(), watch);
    Outcome outcome;
    outcome.passed = modConnect::ModemAnswers(QLatin1String(x.command), QLatin1String(x.wanted));
    outcome.reply = modReply::LastReply;
    scope.reset();
    modMaintenanceState::CancelRequested = false;
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    panelfuzz::Start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const Exchange& x = kExchanges[in.ConsumeIntegralInRange<size_t>(0, std::size(kExchanges) - 1)];
    const bool echo = in.ConsumeBool();
    const QList<int> sizes = fuzzinput::ChunkSizes(in, 10, 8);
    const QByteArray answer = fuzzinput::Bytes(in.ConsumeRemainingBytesAsString());

    const Outcome chunked = Ask(x, answer, sizes, echo);
    const Outcome once = Ask(x, answer, {}, false);
    Require(chunked == once, "the chunks and the echo never change the result",
            chunked.reply + QStringLiteral(" / ") + once.reply);
    if (!once.passed) return 0;
    Require(once.reply.startsWith(QLatin1String(x.wanted)), "a passing result starts with the one wanted",
            once.reply);
    QStringList lines;
    for (const QByteArray& piece : answer.split('\n'))
        for (const QByteArray& part : piece.split('\r'))
            lines << modModem::ResultWord(QString::fromLatin1(part).trimmed());
    // The last piece counts only once a line end closed it.
    if (!answer.endsWith('\r') && !answer.endsWith('\n')) lines.removeLast();
    Require(lines.contains(once.reply), "a passing result is a whole line the modem sent", once.reply);
    return 0;
}
