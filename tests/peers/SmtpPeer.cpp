/*
 * Starts the SMTP test server script through PeerProcess with flags drawn from SmtpPeerOptions,
 * then reads what the script leaves in its mail folder. Each accepted message is a pair of files:
 * msg-*.eml holds the content and the matching .json holds its envelope. messages() pairs them by
 * name and builds one ReceivedMail from each pair. A ReceivedMail's parts() hands its stored file
 * to another Python script and decodes the JSON array that script prints; attachments() is built
 * from parts().
 */
#include "tests/peers/SmtpPeer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace peers {

SmtpPeer::SmtpPeer(SmtpPeerOptions options) : options_(std::move(options)) {
    // The mail folder also holds events.log; without it nothing starts.
    if (!maildir_.isValid()) return;
    QStringList args{QStringLiteral("--maildir"), maildir_.path()};
    if (!options_.requireAuth) args << QStringLiteral("--no-auth");
    if (options_.standardPrompts) args << QStringLiteral("--standard-prompts");
    // Each refusal gets its own flag pair: "MAIL=550 no" and "DATA=554 no" give "--refuse" twice.
    for (const QString& refusal : options_.refusals)
        args << QStringLiteral("--refuse") << refusal;
    if (options_.readBytesPerSecond > 0)
        args << QStringLiteral("--read-rate") << QString::number(options_.readBytesPerSecond);
    if (options_.anySize) args << QStringLiteral("--any-size");
    if (!options_.tls.isEmpty()) args << QStringLiteral("--tls") << options_.tls;
    // drops is passed only together with dropDataAfter; a drops value alone sends nothing.
    if (options_.dropDataAfter >= 0)
        args << QStringLiteral("--drop-data") << QString::number(options_.dropDataAfter)
             << QStringLiteral("--drops") << QString::number(options_.drops);
    started_ = process_.start(QStringLiteral("smtp_peer.py"), args,
                              PeerEnvironment(options_.user, options_.password));
}

std::vector<ReceivedMail> SmtpPeer::messages() const {
    std::vector<ReceivedMail> mails;
    const QDir dir(maildir_.path());
    // Files are listed sorted by name, so the returned order is the order the script's file names
    // sort in.
    for (const QString& name : dir.entryList({QStringLiteral("msg-*.eml")}, QDir::Files, QDir::Name)) {
        QFile content(dir.filePath(name));
        QString metaName = name;
        metaName.replace(QStringLiteral(".eml"), QStringLiteral(".json"));
        QFile meta(dir.filePath(metaName));
        // A message whose content or envelope cannot be opened is skipped, not reported.
        if (!content.open(QIODevice::ReadOnly) || !meta.open(QIODevice::ReadOnly)) continue;
        // An envelope that is not valid JSON gives an empty object, and its fields come back
        // empty.
        const QJsonObject envelope = QJsonDocument::fromJson(meta.readAll()).object();
        ReceivedMail mail;
        mail.mailFrom = envelope.value(QStringLiteral("mail_from")).toString();
        for (const QJsonValue& to : envelope.value(QStringLiteral("rcpt_tos")).toArray())
            mail.rcptTos << to.toString();
        for (const QJsonValue& option : envelope.value(QStringLiteral("options")).toArray())
            mail.options << option.toString();
        mail.login = envelope.value(QStringLiteral("login")).toString();
        mail.file = content.fileName();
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

std::vector<MailPart> ReceivedMail::parts() const {
    QProcess reader;
    // Standard error is not merged here, so only standard output is parsed as JSON.
    reader.start(QStringLiteral("/usr/bin/python3"), {ScriptPath(QStringLiteral("mail_parts.py")), file});
    std::vector<MailPart> parts;
    // A time-out after 60 s or a non-zero exit gives an empty list, the same as a message with no
    // parts.
    if (!reader.waitForFinished(60000) || reader.exitCode() != 0) return parts;
    for (const QJsonValue& value : QJsonDocument::fromJson(reader.readAllStandardOutput()).array()) {
        const QJsonObject part = value.toObject();
        parts.push_back({part.value(QStringLiteral("type")).toString(),
                         part.value(QStringLiteral("charset")).toString(),
                         part.value(QStringLiteral("filename")).toString(),
                         part.value(QStringLiteral("encoding")).toString(),
                         QByteArray::fromBase64(part.value(QStringLiteral("data")).toString().toLatin1())});
    }
    return parts;
}

std::map<QString, QByteArray> ReceivedMail::attachments() const {
    std::map<QString, QByteArray> files;
    for (const MailPart& part : parts())
        if (!part.filename.isEmpty()) files[part.filename] = part.data;
    return files;
}

}  // namespace peers
