// The control panel's reply waits on the receive buffer, fed by a fake serial line in
// chunks the input decides, as the link delivers them. The first byte chooses the wait:
// WaitForReply with markers and counts, or the answer line to a command. Whatever the
// chunks, the wait ends as a wait on the whole text would, with a reply the buffer held
// at some point: no byte is lost or counted twice.
#include <fuzzer/FuzzedDataProvider.h>

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "library/frmTaskbar.h"
#include "library/modMaintenanceState.h"
#include "library/modReply.h"
#include "platform/FakeSerial.h"
#include "tests/fuzz/panel/PanelFuzz.h"

using panelfuzz::Require;

namespace {

constexpr qsizetype kMostBytes = 4096;
constexpr double kLongWaitMs = 1e7;  // the wait ends by its rule or the cancel, never by time

struct Wait {
    QString start, end, command;
    int startCount = 1, endCount = 1;
    bool keep = false;
    bool answerLine = false;
};

struct Outcome {
    bool passed = false;
    QString reply;
    bool operator==(const Outcome&) const = default;
};

// The wait itself, on whatever reaches the buffer while it runs.
Outcome Run(const Wait& w) {
    if (w.answerLine) {
        const auto answer = modReply::AskAnswerLine(w.command);
        return {answer.has_value(), answer.value_or(QString())};
    }
    const QString reply =
        modReply::WaitForReply(w.start, w.startCount, w.end, w.endCount, kLongWaitMs, w.keep);
    return {modReply::LastResult == links::Result::Pass, reply};
}

// The same wait on a buffer that already holds the text and gets nothing more.
Outcome OnWholeText(const Wait& w, const QString& text) {
    if (w.answerLine) {
        const auto answer = modReply::AnswerLine(text, w.command);
        return {answer.has_value(), answer.value_or(QString())};
    }
    frmTaskbar::instance().txtCharacterWindow.setText(text);
    modMaintenanceState::CancelRequested = true;
    Outcome outcome = Run(w);
    modMaintenanceState::CancelRequested = false;
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    panelfuzz::Start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    Wait w;
    w.answerLine = input.ConsumeBool();
    w.keep = input.ConsumeBool();
    w.startCount = input.ConsumeIntegralInRange(0, 3);
    w.endCount = input.ConsumeIntegralInRange(0, 3);
    w.start = QString::fromLatin1(input.ConsumeRandomLengthString(6));
    w.end = QString::fromLatin1(input.ConsumeRandomLengthString(4));
    w.command = QString::fromLatin1(input.ConsumeRandomLengthString(8));
    std::vector<QByteArray> chunks;
    qsizetype total = 0;
    while (input.remaining_bytes() > 0 && total < kMostBytes) {
        const std::string chunk = input.ConsumeRandomLengthString(64);
        if (chunk.empty()) continue;
        chunks.emplace_back(chunk.data(), static_cast<qsizetype>(chunk.size()));
        total += chunks.back().size();
    }

    panelfuzz::ResetProgram();
    platform::FakeSerialLine* line = panelfuzz::OpenComLine();
    modReply::DefaultReplyTimeout = kLongWaitMs;
    auto& taskbar = frmTaskbar::instance();

    // The chunks arrive one by one from the event loop once the wait has started; when the
    // last one is in the buffer and the wait has not ended, it is cancelled.
    auto scope = std::make_unique<QObject>();
    QString whole;
    std::vector<QString> prefixes{QString()};
    for (const QByteArray& chunk : chunks) {
        whole += QString::fromLatin1(chunk);
        prefixes.push_back(whole);
    }
    size_t next = 0;
    std::function<void()> feed = [&] {
        if (next < chunks.size()) {
            line->sendToHost(chunks[next++]);
        } else if (taskbar.txtTerminal.Length() >= whole.size()) {
            modMaintenanceState::CancelRequested = true;
            return;
        }
        QTimer::singleShot(0, scope.get(), feed);
    };
    QTimer::singleShot(0, scope.get(), feed);
    const Outcome chunked = Run(w);
    Require(taskbar.txtTerminal.Text() == whole.left(taskbar.txtTerminal.Length()), "bytes arrive as sent");
    scope.reset();  // no chunk of this input comes after its wait
    taskbar.MSComm1.setPortOpen(false);
    modMaintenanceState::CancelRequested = false;

    const Outcome once = OnWholeText(w, whole);
    Require(chunked.passed == once.passed, "chunks do not change whether the wait passes",
            QStringLiteral("chunked %1, whole %2").arg(chunked.passed).arg(once.passed));
    if (!chunked.passed) return 0;
    if (w.answerLine) {
        Require(chunked == once, "the answer line is the whole text's",
                chunked.reply + QStringLiteral(" / ") + once.reply);
        return 0;
    }
    bool seen = false;
    for (const QString& prefix : prefixes)
        seen = seen || OnWholeText(w, prefix) == chunked;
    Require(seen, "the reply is one the buffer gave at a chunk's end", chunked.reply);
    // The end marker is looked for from the character after the start marker's first, so
    // a kept reply may end inside its start marker.
    Require(whole.contains(chunked.reply), "the reply is text that came", chunked.reply);
    if (w.keep)
        Require(chunked.reply.startsWith(w.start.left(chunked.reply.size())),
                "a kept reply starts with its marker", chunked.reply);
    return 0;
}
