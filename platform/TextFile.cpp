#include "platform/TextFile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace platform {

bool IsPlainFileName(const QString& name) {
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1String("..")) &&
           !name.contains(QChar(u'\0'));
}

QList<QByteArray> SplitLines(const QByteArray& bytes) {
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c != '\r' && c != '\n') continue;
        lines += bytes.mid(start, i - start);
        if (c == '\r' && i + 1 < bytes.size() && bytes.at(i + 1) == '\n') ++i;
        start = i + 1;
    }
    // A final line end does not start another line.
    if (start < bytes.size()) lines += bytes.mid(start);
    return lines;
}

QStringList DecodeLines(const QByteArray& bytes) {
    QStringList lines;
    for (const QByteArray& line : SplitLines(bytes)) {
        // Decided per line: a file edited by hand on an older system may mix lines in the
        // one-byte Western code page with UTF-8 lines, and one such line must not garble
        // the others.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8(line);
        if (utf8.hasError()) text = QString::fromLatin1(line);
        lines += text;
    }
    return lines;
}

std::optional<QStringList> ReadTextLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return DecodeLines(bytes);
}

QString ReadFirstLine(const QString& path) {
    const auto lines = ReadTextLines(path);
    return lines && !lines->isEmpty() ? lines->constFirst() : QString();
}

QByteArray JoinLines(const QStringList& lines, bool crlf) {
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += line.toUtf8();
        bytes += crlf ? "\r\n" : "\n";
    }
    return bytes;
}

bool WriteTextLines(const QString& path, const QStringList& lines, bool crlf, QString* error) {
    const QByteArray bytes = JoinLines(lines, crlf);
    // Unbuffered, so that a short write shows here: a failure while the buffer is flushed
    // at commit would not stop QSaveFile from putting a cut file in place.
    QSaveFile file(path);
    auto failed = [&] {
        if (error) *error = file.errorString();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return failed();
    if (!WriteAll(file, bytes)) {
        failed();
        file.cancelWriting();
        file.commit();
        return false;
    }
    return file.commit() || failed();
}

bool WriteAll(QIODevice& device, QByteArrayView bytes) {
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 written = device.write(bytes.data() + done, bytes.size() - done);
        if (written <= 0) return false;
        done += written;
    }
    return true;
}

}  // namespace platform
