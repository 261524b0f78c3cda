// kohaul's reply wait: the reply arrives in chunks the input decides while the wait pumps
// events. Whatever the cutting, the wait must find what the whole text holds: the markers
// counted without overlap, the reply from after the last pass marker to the first end
// marker.

#include <fuzzer/FuzzedDataProvider.h>

#include <QStringList>
#include <optional>

#include "tests/fuzz/unload/FuzzSupport.h"
#include "unload/engine/frmTaskbar.h"
#include "unload/engine/modReceive.h"
#include "unload/support/modReply.h"

namespace {

struct Markers {
    const char* pass;
    const char* end;
};
// The markers kohaul's dialogues wait for.
const Markers kMarkers[] = {{"J,", "\r\n"}, {"", "<<"},     {"S,", "\r\n"},       {"T,", "\r"},
                            {"OK", "\r"},   {"P,", "\r\n"}, {"Accepted", "\r\n"}, {"A\",", "99;;"}};

// The reply the whole text gives, found the plain way: each marker looked for after the
// whole of the hit before it. nullopt when the markers are not all there.
std::optional<QString> WholeTextReply(const QString& text, const QString& pass, int passCount,
                                      const QString& end, int endCount) {
    qsizetype at = 0;
    qsizetype replyStart = 0;
    for (int n = 0; n < passCount; ++n) {
        const qsizetype k = text.indexOf(pass, at);
        if (k < 0) return std::nullopt;
        at = replyStart = k + pass.size();
    }
    qsizetype firstEnd = -1;
    for (int n = 0; n < endCount; ++n) {
        const qsizetype k = text.indexOf(end, at);
        if (k < 0) return std::nullopt;
        if (firstEnd < 0) firstEnd = k;
        at = k + end.size();
    }
    return text.mid(replyStart, firstEnd - replyStart);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzsupport::Initialize(argc, argv, 1.0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::ResetState();
    FuzzedDataProvider in(data, size);
    const Markers& markers = kMarkers[in.ConsumeIntegralInRange<size_t>(0, std::size(kMarkers) - 1)];
    const QString pass = QLatin1String(markers.pass);
    const QString end = QLatin1String(markers.end);
    const int passCount = pass.isEmpty() ? 0 : in.ConsumeIntegralInRange(1, 2);
    const int endCount = in.ConsumeIntegralInRange(1, 3);

    QStringList chunks = fuzzsupport::Chunks(in, 64, 16000);
    QString text = chunks.join(QString());
    // The reply always completes, so no input waits for the time-out.
    QString tail;
    for (int n = 0; n < passCount; ++n)
        tail += pass;
    for (int n = 0; n < endCount; ++n)
        tail += end;
    chunks << tail;
    text += tail;

    // Each chunk goes through the receive path, as the socket hands it over.
    fuzzsupport::Feeder feeder(chunks, [](const QString& chunk) {
        modReceive::SocketRxData = chunk;
        frmTaskbar::instance().ProcessReceivedData(links::Connection::Ethernet);
    });
    const bool passed = modReply::SendTest(QStringLiteral("X"), pass, passCount, end, endCount, 30);
    const std::optional<QString> expected = WholeTextReply(text, pass, passCount, end, endCount);
    fuzzsupport::Check(expected.has_value(), "the tail completes the reply");
    fuzzsupport::Check(passed, "a complete reply passes");
    fuzzsupport::Check(modReply::LastReply == *expected, "the reply is the whole text's reply");
    return 0;
}
