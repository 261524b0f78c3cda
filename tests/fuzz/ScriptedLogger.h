#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>

namespace platform {
class FakeSerialLine;
}

// The far end of a fake serial line playing a logger from a script, for the fuzz targets
// of both programs: each command line the program sends (up to its CR LF) is answered
// with the next reply the script holds for that line, in the chunks the script gives,
// one event each, as a link hands bytes over. A logger that echoes sends the line back
// first. Lines without a reply get none.
namespace fuzzline {

class ScriptedLogger : public QObject {
public:
    explicit ScriptedLogger(platform::FakeSerialLine* line, bool echo = false);

    // The next reply to the command line (without its CR LF), in chunks.
    void answer(const QByteArray& command, const QList<QByteArray>& chunks);
    // The next reply to the command line, handed over in the write that sent the command:
    // it is in the port before the program's next event, as a reply is after a pause the
    // program makes before it reads (pauses are scaled down in the targets).
    void answerAtOnce(const QByteArray& command, const QByteArray& reply);
    // Every command line received so far, in order, without line ends.
    const QList<QByteArray>& commands() const { return commands_; }
    // Whether every chunk scripted for the commands received has been handed over.
    bool idle() const { return pending_.isEmpty(); }

private:
    void received(const QByteArray& bytes);
    void sendNext();

    QPointer<platform::FakeSerialLine> line_;
    bool echo_ = false;
    QByteArray partial_;
    QList<QByteArray> commands_;
    QMap<QByteArray, QList<QList<QByteArray>>> replies_;
    QMap<QByteArray, QList<QByteArray>> atOnce_;
    QList<QByteArray> pending_;
    bool sending_ = false;
};

// The chunks of a text: pieces of the sizes given in turn (each 1 or more), the rest
// whole after the sizes run out.
QList<QByteArray> Cut(const QByteArray& text, const QList<int>& sizes);

}  // namespace fuzzline
