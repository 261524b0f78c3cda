#include "tests/peers/SmtpPeer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace peers {

SmtpPeer::SmtpPeer(SmtpPeerOptions options) : options_(std::move(options)) {
    if (!maildir_.isValid()) return;
    QStringList args{QStringLiteral("--maildir"), maildir_.path()};
    if (!options_.requireAuth) args << QStringLiteral("--no-auth");
    if (options_.standardPrompts) args << QStringLiteral("--standard-prompts");
    for (const QString& refusal : options_.refusals)
        args << QStringLiteral("--refuse") << refusal;
    if (options_.readBytesPerSecond > 0)
        args << QStringLiteral("--read-rate") << QString::number(options_.readBytesPerSecond);
    if (options_.anySize) args << QStringLiteral("--any-size");
    if (options_.dropDataAfter >= 0)
        args << QStringLiteral("--drop-data") << QString::number(options_.dropDataAfter)
             << QStringLiteral("--drops") << QString::number(options_.drops);
    started_ = process_.start(QStringLiteral("smtp_peer.py"), args,
                              PeerEnvironment(options_.user, options_.password));
}

std::vector<ReceivedMail> SmtpPeer::messages() const {
    std::vector<ReceivedMail> mails;
    const QDir dir(maildir_.path());
    for (const QString& name : dir.entryList({QStringLiteral("msg-*.eml")}, QDir::Files, QDir::Name)) {
        QFile content(dir.filePath(name));
        QString metaName = name;
        metaName.replace(QStringLiteral(".eml"), QStringLiteral(".json"));
        QFile meta(dir.filePath(metaName));
        if (!content.open(QIODevice::ReadOnly) || !meta.open(QIODevice::ReadOnly)) continue;
        const QJsonObject envelope = QJsonDocument::fromJson(meta.readAll()).object();
        ReceivedMail mail;
        mail.mailFrom = envelope.value(QStringLiteral("mail_from")).toString();
        for (const QJsonValue& to : envelope.value(QStringLiteral("rcpt_tos")).toArray())
            mail.rcptTos << to.toString();
        for (const QJsonValue& option : envelope.value(QStringLiteral("options")).toArray())
            mail.options << option.toString();
        mail.login = envelope.value(QStringLiteral("login")).toString();
        mail.content = content.readAll();
        mails.push_back(std::move(mail));
    }
    return mails;
}

QStringList SmtpPeer::events() const {
    QFile f(QDir(maildir_.path()).filePath(QStringLiteral("events.log")));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QByteArray QuotedPrintableDecoded(const QByteArray& body) {
    QByteArray bytes;
    for (qsizetype i = 0; i < body.size(); ++i) {
        if (body[i] != '=') {
            bytes += body[i];
        } else if (body.mid(i + 1, 2) == "\r\n") {
            i += 2;
        } else {
            bytes += QByteArray::fromHex(body.mid(i + 1, 2));
            i += 2;
        }
    }
    return bytes;
}

}  // namespace peers
