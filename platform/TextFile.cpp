#include "platform/TextFile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace platform {

std::optional<QStringList> ReadTextLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QList<QByteArray> raw = file.readAll().split('\n');
    // A final line end does not start another line.
    if (!raw.isEmpty() && raw.constLast().isEmpty()) raw.removeLast();
    QStringList lines;
    lines.reserve(raw.size());
    for (QByteArray& bytes : raw) {
        if (bytes.endsWith('\r')) bytes.chop(1);
        // Decided per line: a file edited by hand on an older system may mix lines in the
        // one-byte Western code page with UTF-8 lines, and one such line must not garble
        // the others.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString line = utf8(bytes);
        if (utf8.hasError()) line = QString::fromLatin1(bytes);
        lines += line;
    }
    return lines;
}

QString ReadFirstLine(const QString& path) {
    const auto lines = ReadTextLines(path);
    return lines && !lines->isEmpty() ? lines->constFirst() : QString();
}

bool WriteTextLines(const QString& path, const QStringList& lines, bool crlf, QString* error) {
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += line.toUtf8();
        bytes += crlf ? "\r\n" : "\n";
    }
    // Unbuffered, so that a short write shows here: a failure while the buffer is flushed
    // at commit would not stop QSaveFile from putting a cut file in place.
    QSaveFile file(path);
    auto failed = [&] {
        if (error) *error = file.errorString();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return failed();
    if (file.write(bytes) != bytes.size()) {
        failed();
        file.cancelWriting();
        file.commit();
        return false;
    }
    return file.commit() || failed();
}

}  // namespace platform
