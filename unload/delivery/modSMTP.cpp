#include "unload/delivery/modSMTP.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QTime>
#include <algorithm>
#include <array>

#include "library/Series.h"
#include "library/modBase64.h"
#include "library/modCommand.h"
#include "platform/Clock.h"
#include "platform/PasswordProtection.h"
#include "platform/TextFile.h"
#include "unload/engine/frmTaskbar.h"
#include "unload/support/modAppPath.h"
#include "unload/support/modEthernet.h"
#include "unload/support/modLanguage.h"
#include "unload/support/modLoggerBytes.h"
#include "unload/support/modMessages.h"
#include "unload/support/modOptions.h"
#include "unload/support/modReply.h"
#include "unload/support/modRunState.h"
#include "unload/support/modScheduleFiles.h"
#include "unload/support/modUnloadState.h"
#include "unload/support/modVeloMinerSettings.h"

namespace modSMTP {

QString EncodedSMTPUserName;
QString EncodedSMTPPassword;
Descriptions ScheduleDescriptions;
tables::Table<EmailEntry, kMaxEmailEntries + 1> EmailEntries;
QString RecipientAddress;
QString RecipientSchedules;

void Reset() {
    EncodedSMTPUserName.clear();
    EncodedSMTPPassword.clear();
    ScheduleDescriptions.fill(QString());
    EmailEntries.fill(EmailEntry());
    RecipientAddress.clear();
    RecipientSchedules.clear();
}

namespace {

namespace vms = modVeloMinerSettings;
using modLanguage::GetLangText;

void Report(const QString& english, const QString& language, int kind) {
    modMessages::ShowMessage(english, language, QString(), QString(), kind);
}

// A value that goes into a header or a line of the message stays one line.
QString OneLine(QString value) {
    value.remove(QLatin1Char('\r'));
    value.remove(QLatin1Char('\n'));
    return value;
}

// Every wait of the dialogue lasts up to SMTPTimeout (plus its own margin, scaled as every
// time-out is); while that is 0 the current logger's connection time-out is used and kept
// in SMTPTimeout for the rest of the run. 0 when there is no time-out to wait.
double WaitLimitMs() {
    if (modOptions::SMTPTimeout == 0) {
        const int slot = vms::CurrentVeloMiner;
        if (vms::IsSlot(slot)) modOptions::SMTPTimeout = vms::ConnectionTimeout[slot];
    }
    double seconds = modOptions::SMTPTimeout;
    if (seconds == 0) {
        seconds = vms::CurrentConnectionTimeout();
        if (seconds < 1) return 0;
    }
    return platform::ScaledTimeoutMs((seconds + 0.055) * 1000.0);
}

// Empties the reply buffer, sends the line and waits for the server's reply to it: the
// index of the marker it carries, -1 when the server refused otherwise or did not answer
// in time.
int WaitForAny(const QString& line, const QStringList& markers) {
    const double limitMs = WaitLimitMs();
    if (limitMs == 0) {
        modMessages::AssertFailure(QStringLiteral("Connection Timeout is Zero"));
        return modServerReply::kRefused;
    }
    auto& buffer = frmTaskbar::instance().txtCharacterWindow;
    buffer.clear();
    modCommand::SendCommand(line);
    return modServerReply::AwaitReply(buffer, markers, limitMs);
}

bool WaitFor(const QString& line, const QString& marker) {
    return WaitForAny(line, {marker}) == 0;
}

platform::Winsock& Socket() {
    return frmTaskbar::instance().Winsock1(modEthernet::SocketIndex);
}

// Waits until no more than `most` of the bytes handed to the socket are left, as `left`
// counts them, for as long as bytes keep leaving: false when none left within the
// time-out, the connection broke or a stop came.
bool LeftAtMost(qint64 most, qint64 (platform::Winsock::*left)() const) {
    const platform::Winsock& socket = Socket();
    const double limitMs = WaitLimitMs();
    platform::Stopwatch stalled;
    qint64 before = (socket.*left)();
    while (before > most) {
        if (socket.State() != platform::Winsock::sckConnected || modUnloadState::StopRequested) return false;
        platform::PumpEvents(10);
        const qint64 now = (socket.*left)();
        if (now < before)
            stalled.restart();
        else if (stalled.elapsedMs() >= limitMs)
            return false;
        before = now;
    }
    return true;
}

// Waits until the socket has passed on everything handed to it (the system's part too).
bool Drained() {
    return LeftAtMost(0, &platform::Winsock::BytesToSend);
}

// The message content on its way to the server: its lines (CR LF added, a leading period
// doubled) go to the socket in pieces, each only once the socket holds little of the
// pieces before it, so a large attachment leaves as fast as the server takes it and the
// program never holds more than a few pieces of it. Events run between pieces, so a Stop
// click is seen.
class ContentSender {
public:
    bool add(const QString& line) {
        piece_ += DotStuffed(line).toLatin1();
        piece_ += "\r\n";
        return piece_.size() < kPieceBytes || flush();
    }
    // False after a stop, a broken connection or a server that stopped taking the content.
    bool flush() {
        platform::PumpEvents(0);
        if (modUnloadState::StopRequested) return false;
        if (!LeftAtMost(kHeldBytes, &platform::Winsock::BytesBuffered)) return false;
        if (Socket().SendData(piece_) != 0) return false;
        piece_.clear();
        return true;
    }

private:
    static constexpr qsizetype kPieceBytes = 64 * 1024;
    static constexpr qint64 kHeldBytes = 256 * 1024;
    QByteArray piece_;
};

// The address alone, as MAIL FROM and RCPT TO carry it: no brackets or blanks that
// would end it early and let the rest of a hand-edited line pass as SMTP parameters.
QString EnvelopeAddress(const QString& address) {
    QString clean = OneLine(address);
    clean.remove(QLatin1Char('<'));
    clean.remove(QLatin1Char('>'));
    clean.remove(QLatin1Char(' '));
    clean.remove(QLatin1Char('\t'));
    if (clean != address) {
        const QString text = QStringLiteral("Email address \"") + OneLine(address) +
                             QStringLiteral("\" sent to the mail server as ") + clean;
        Report(text, text, modMessages::kStatusOnly);
    }
    return clean;
}

// A server that offers STARTTLS gets it before anything else is said, the password
// included: the connection secured, its certificate checked, and EHLO again on it, as
// the secured session starts afresh. A certificate refused ends the session, with the
// reason.
bool SecureSession() {
    QString reason;
    platform::Winsock& socket = Socket();
    if (!WaitFor(QStringLiteral("STARTTLS"), QStringLiteral("220"))) {
        reason = QStringLiteral("it offered a secure connection, then refused it");
    } else {
        socket.StartTLS(modOptions::SMTPServerName);
        if (socket.AwaitTLS(WaitLimitMs()) != platform::Winsock::Tls::Secured)
            reason = socket.TlsError();
        else if (!WaitFor(QStringLiteral("ehlo me"), QStringLiteral("250")))
            reason = QStringLiteral("it did not answer EHLO on the secure connection");
    }
    if (reason.isEmpty()) return true;
    const QString text = QStringLiteral("Can't make a secure connection to SMTP Server at ") +
                         modOptions::SMTPServerName + QStringLiteral(" : ") + reason;
    Report(text, text, modMessages::kCritical);
    return false;
}

// The LOGIN variant: the user name after the server's user name prompt, the password
// only after its password prompt. A server that refuses the account at once (535 to AUTH
// LOGIN) refused the user name or password, not the mechanism.
bool AuthenticateLogin() {
    const int prompt =
        WaitForAny(QStringLiteral("AUTH LOGIN"), {QStringLiteral("334 VXNlcm5hbWU6"), QStringLiteral("535")});
    if (prompt < 0) {
        Report(QStringLiteral("LOGIN Authentication Type not Supported by this SMTP Server"),
               GetLangText(1003), modMessages::kCritical);
        return false;
    }
    const bool userAccepted = prompt == 0 && WaitFor(EncodedSMTPUserName, QStringLiteral("334 UGFzc3dvcmQ6"));
    const bool passwordAccepted = userAccepted && WaitFor(EncodedSMTPPassword, QStringLiteral("235"));
    // Sent or not, the encoded password is of no more use.
    platform::WipeText(EncodedSMTPPassword);
    if (!passwordAccepted) {
        Report(QStringLiteral("Account Name or Password is Incorrect"), GetLangText(1004),
               modMessages::kCritical);
        return false;
    }
    return true;
}

QString FileName(const QString& path) {
    return OneLine(QFileInfo(path).fileName());
}

bool Wants(const QString& recipientSchedules, QChar letter) {
    return recipientSchedules.contains(QLatin1Char('0')) || recipientSchedules.contains(letter);
}

// Per schedule index: nothing of it to mail, as it brought no data or its data file could
// not be written whole.
modRunState::NoDataTable NothingToMail() {
    modRunState::NoDataTable nothing = modRunState::ScheduleNoData;
    for (int i = 0; i < modRunState::kNoDataEntries; ++i)
        nothing[i] = nothing[i] || modRunState::DataFileCut[i];
    return nothing;
}

// A delimiter of the parts: "----=_NextPart_" and 160 bits from the system's secure
// random source, drawn for each message, so no sender of logger data can know it. Base64
// lines never hold "=_", and the text part is checked for it.
QString NewBoundary() {
    std::array<quint32, 5> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char*>(words.data()), sizeof words);
    return QStringLiteral("----=_NextPart_") + QString::fromLatin1(bytes.toHex());
}

// The text of the message that comes from settings and names: its header up to the
// boundary, and the text part's lines after its own header.
QStringList MessageHeadLines(const UnloadMessage& m) {
    return {QStringLiteral("From: ") + OneLine(m.sender), QStringLiteral("To: ") + OneLine(m.recipient),
            QStringLiteral("Subject: veloMiner Unload ") + SubjectSuffix(m) + QStringLiteral(" @ ") +
                OneLine(m.dateText) + QLatin1Char(' ') + OneLine(m.timeText),
            QStringLiteral("MIME-Version: 1.0"), QStringLiteral("Content-Type: multipart/mixed;")};
}

QString ScheduleLine(const UnloadMessage& m, const ReportedSchedule& s) {
    const QString kind = m.jobSeries ? QStringLiteral("VX422 Schedule ") : QStringLiteral("VX722 Schedule ");
    const QString& description = m.scheduleDescriptions[s.index + 1];
    return QLatin1Char('\t') + kind + s.letter + QLatin1Char('\t') + FileName(s.dataFile) +
           QStringLiteral(" : ") + OneLine(description);
}

QStringList TextPartLines(const UnloadMessage& m) {
    QStringList lines;
    lines << QStringLiteral(
                 "This email message was automatically generated by veloMiner KoHaul. See the file "
                 "attachment(s) for "
                 "unloaded data. File unload details are as shown below.")
          << QString() << QStringLiteral("veloMiner Site : ") + OneLine(m.siteId)
          << QStringLiteral("veloMiner      : ") + OneLine(m.loggerDescription);
    lines << QString() << QString();
    if (!m.scheduleDescriptions[0].isEmpty()) lines << QLatin1Char('\t') + OneLine(m.scheduleDescriptions[0]);
    lines << QString() << QString();
    for (const ReportedSchedule& s : m.schedules)
        lines << ScheduleLine(m, s);
    lines << QString() << QString();
    return lines;
}

bool HoldsText(const QStringList& lines, const QString& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&text](const QString& line) { return line.contains(text); });
}

// The bytes of a data file as its attachment carries them, a piece at a time, so no file
// is held whole: every byte as it stands, less the lines that are only "&". A file that
// cannot be read has none. A file the run wrote is read only while it is that file, as long
// as written: looked at as it is opened and once its end is read (changed()).
class AttachmentBytes {
public:
    // Read in the logger's folder as the run holds it, never by its path again.
    explicit AttachmentBytes(const QString& path) : path_(path) {
        (void)modScheduleFiles::OpenWrittenForReading(file_, path, {}, &change_);
    }
    bool next(QByteArray& piece) {
        while (file_.isOpen() && !file_.atEnd()) {
            piece = file_.readLine(kPieceBytes);
            if (piece.isEmpty()) return false;
            const bool wholeLine = lineStart_;
            lineStart_ = piece.endsWith('\n');
            if (wholeLine && (lineStart_ || file_.atEnd()) && IsAmpersandLine(piece)) continue;
            return true;
        }
        if (file_.isOpen() && change_.isEmpty()) change_ = modScheduleFiles::WrittenFileChange(path_, &file_);
        return false;
    }
    // How the file differs from what the run wrote; empty when it does not.
    const QString& changed() const { return change_; }

private:
    static constexpr qint64 kPieceBytes = 64 * 1024;
    static bool IsAmpersandLine(QByteArrayView line) {
        if (line.endsWith('\n')) line.chop(1);
        if (line.endsWith('\r')) line.chop(1);
        return line == "&";
    }
    QString path_;
    QFile file_;
    QString change_;
    bool lineStart_ = true;
};

// An attachment part to the sink: its head, then the data file's bytes in base64, lines
// of 76 characters. Base64 keeps every byte (0x80 and above, a lone CR, a line of any
// length) as it is over any mail server, and no line of it can read as a delimiter.
bool BuildAttachment(const ReportedSchedule& s, const QString& delimiter, const LineSink& sink) {
    const QString name = FileName(s.dataFile);
    const QStringList head = {
        delimiter,
        QStringLiteral("Content-Type: text/plain;"),
        QStringLiteral("\tcharset=\"") + QLatin1String(modLoggerBytes::kCharset) + QStringLiteral("\";"),
        QStringLiteral("\tname=") + name,
        QStringLiteral("Content-Transfer-Encoding: base64"),
        QStringLiteral("Content-Disposition: attachment;"),
        QStringLiteral("\tfilename=") + name,
        QString()};
    for (const QString& line : head)
        if (!sink(line)) return false;
    constexpr qsizetype kLineBytes = 57;  // 76 characters of base64
    AttachmentBytes bytes(s.dataFile);
    QByteArray pending;
    for (QByteArray piece; bytes.next(piece);) {
        pending += piece;
        qsizetype at = 0;
        for (; pending.size() - at >= kLineBytes; at += kLineBytes)
            if (!sink(QString::fromLatin1(pending.mid(at, kLineBytes).toBase64()))) return false;
        pending.remove(0, at);
    }
    // Not the file unloaded: the message is not finished, so the server keeps none of it.
    if (!bytes.changed().isEmpty()) {
        const QString text = modScheduleFiles::NotAsWrittenText(s.dataFile, bytes.changed());
        Report(text, text, modMessages::kCritical);
        return false;
    }
    return pending.isEmpty() || sink(QString::fromLatin1(pending.toBase64()));
}

}  // namespace

void InitSMTPSession() {
    modCommand::ConnectionType = links::Connection::Ethernet;
    modUnloadState::CommsAbort = false;
}

void EncodeSMTPCredentials() {
    if (modOptions::SMTPAuthenticationType != QLatin1String("LOGIN")) return;
    EncodedSMTPUserName = modBase64::Base64Encode(modOptions::SMTPUserName);
    EncodedSMTPPassword = modBase64::Base64Encode(modOptions::SMTPPassword);
}

void CloseSMTPSocket() {
    frmTaskbar::instance().Winsock1(modEthernet::SocketIndex).Close();
}

bool ConnectAndAuthenticateSMTP() {
    if (modUnloadState::StopRequested) return false;
    Report(QStringLiteral("Connecting to Mail Server ..."), GetLangText(1014) + QStringLiteral(" ..."),
           modMessages::kStatusOnly);
    if (modOptions::SMTPServerRequiresAuthentication) EncodeSMTPCredentials();

    auto& taskbar = frmTaskbar::instance();
    modEthernet::SocketIndex += 1;
    platform::Winsock& element = taskbar.Winsock1(modEthernet::SocketIndex);
    taskbar.txtCharacterWindow.clear();
    element.Close();
    element.RemoteHost = modOptions::SMTPServerName;
    element.RemotePort = platform::Winsock::PortFromText(modOptions::SMTPPort);
    element.Protocol = platform::Winsock::sckTCPProtocol;
    element.Connect();

    // The greeting is not examined: the next wait empties the buffer before it sends.
    modReply::Delay(1000);
    if (modUnloadState::StopRequested) return false;

    if (!WaitFor(QStringLiteral("ehlo me"), QStringLiteral("250"))) {
        Report(QStringLiteral("Can't connect to SMTP Server at ") + modOptions::SMTPServerName,
               GetLangText(1001), modMessages::kCritical);
        return false;
    }
    Report(QStringLiteral("Connected to Mail Server"), GetLangText(1015), modMessages::kStatusOnly);
    if (modUnloadState::StopRequested) return false;
    if (modServerReply::OffersExtension(taskbar.txtCharacterWindow.Text(), QStringLiteral("STARTTLS")) &&
        !SecureSession())
        return false;
    if (modUnloadState::StopRequested) return false;
    if (!modOptions::SMTPServerRequiresAuthentication) return true;

    const QString& type = modOptions::SMTPAuthenticationType;
    if (type == QLatin1String("PLAIN")) {
        modCommand::SendCommand(QStringLiteral("AUTH PLAIN"));
        Report(QStringLiteral("PLAIN Authentication not supported by KoHaul"), GetLangText(1002),
               modMessages::kCritical);
        return false;
    }
    if (type == QLatin1String("LOGIN")) {
        if (const QString unopened =
                platform::UnopenedPasswordText(modOptions::SMTPPassword, QStringLiteral("SMTP password"));
            !unopened.isEmpty()) {
            Report(unopened, unopened, modMessages::kCritical);
            return false;
        }
        if (!AuthenticateLogin()) return false;
        if (Socket().TlsState() != platform::Winsock::Tls::Secured) {
            const QString text = QStringLiteral("Logged in to SMTP Server at ") + modOptions::SMTPServerName +
                                 QStringLiteral(
                                     " without encryption: the server offers no secure connection "
                                     "(STARTTLS), so the account name and password went in the clear");
            Report(text, text, modMessages::kStatusOnly);
        }
        return true;
    }
    if (type == QLatin1String("CRM-MD5")) {
        modCommand::SendCommand(QStringLiteral("AUTH CRAM-MD5"));
        Report(QStringLiteral("CRAM-MD5 Authentication not supported by KoHaul"), GetLangText(1005),
               modMessages::kCritical);
        return false;
    }
    return true;
}

std::vector<ReportedSchedule> ReportedSchedules(const QString& recipientSchedules,
                                                const QString& scheduleLetters,
                                                const modVeloMinerSettings::NumberRow& selected,
                                                const modRunState::NoDataTable& noData,
                                                const modVeloMinerSettings::TextRow& dataFiles) {
    std::vector<ReportedSchedule> reported;
    for (int i = 0; i < scheduleLetters.size() && vms::IsSchedule(i); ++i) {
        const QChar letter = scheduleLetters[i];
        if (selected[i] == 1 && !noData[i] && Wants(recipientSchedules, letter))
            reported.push_back({i, letter, dataFiles[i]});
    }
    return reported;
}

QString SubjectSuffix(const UnloadMessage& m) {
    const QString site = m.siteId.isEmpty() ? QString() : QStringLiteral("from ") + OneLine(m.siteId);
    if (m.recipientSchedules.contains(QLatin1Char('0'))) return site;
    QString joined;
    for (const ReportedSchedule& s : m.schedules)
        joined += QStringLiteral(", ") + OneLine(m.scheduleDescriptions[s.index + 1]).left(32);
    return site + QStringLiteral(" : ") + joined.mid(1).left(250).trimmed();
}

bool BuildUnloadMessage(const UnloadMessage& m, const LineSink& sink) {
    const QStringList head = MessageHeadLines(m);
    const QStringList text = TextPartLines(m);
    QString boundary = m.boundary;
    while (boundary.isEmpty() ||
           (m.boundary.isEmpty() && (HoldsText(head, boundary) || HoldsText(text, boundary))))
        boundary = NewBoundary();
    const QString delimiter = QStringLiteral("--") + boundary;
    QStringList lines = head;
    lines << QStringLiteral("\tboundary=\"") + boundary + QLatin1Char('"')
          << QStringLiteral("Importance: Normal");
    // The first empty line ends the header; the other three are the preamble.
    lines << QString() << QString() << QString() << QString();
    lines << delimiter << QStringLiteral("Content-Type: text/plain;")
          << QStringLiteral("\tcharset=\"iso-8859-1\"") << QStringLiteral("Content-Transfer-Encoding: 7bit")
          << QString() << QString();
    lines << text;
    for (const QString& line : lines)
        if (!sink(line)) return false;
    for (const ReportedSchedule& s : m.schedules)
        if (!BuildAttachment(s, delimiter, sink)) return false;
    return sink(delimiter + QStringLiteral("--"));
}

QString DotStuffed(const QString& line) {
    return line.startsWith(QLatin1Char('.')) ? QLatin1Char('.') + line : line;
}

bool SendUnloadMessage(const UnloadMessage& m) {
    if (modUnloadState::StopRequested) return false;
    const QString recipient = OneLine(m.recipient);
    Report(QStringLiteral("Sending Email to ") + recipient + QStringLiteral(" ..."),
           GetLangText(993) + QLatin1Char(' ') + recipient + QStringLiteral(" ..."),
           modMessages::kStatusOnly);
    if (!WaitFor(QStringLiteral("MAIL FROM:<") + EnvelopeAddress(m.sender) + QLatin1Char('>'),
                 QStringLiteral("250"))) {
        Report(QStringLiteral("Invalid Sender Address"), GetLangText(1006), modMessages::kCritical);
        return false;
    }
    if (!WaitFor(QStringLiteral("RCPT TO:<") + EnvelopeAddress(m.recipient) + QLatin1Char('>'),
                 QStringLiteral("250"))) {
        Report(QStringLiteral("Invalid Recipient Address"), GetLangText(1007), modMessages::kCritical);
        return false;
    }
    if (!WaitFor(QStringLiteral("DATA"), QStringLiteral("354"))) {
        Report(QStringLiteral("Can't Send Data"), GetLangText(1008), modMessages::kCritical);
        return false;
    }

    ContentSender content;
    const bool built = BuildUnloadMessage(m, [&content](const QString& line) { return content.add(line); }) &&
                       content.flush();
    // The reply to "." can only come once the server has the whole message: its wait
    // starts when the socket has passed everything on, however long a large one takes.
    const bool sent = built && Drained();
    // A stop leaves the message unfinished, without a word.
    if (modUnloadState::StopRequested) return false;
    if (!sent || !WaitFor(QStringLiteral("."), QStringLiteral("250"))) {
        Report(QStringLiteral("Could Not Send Email"), GetLangText(1009), modMessages::kCritical);
        return false;
    }
    Report(QStringLiteral("Email Sent"), GetLangText(994), modMessages::kStatusOnly);
    CloseSMTPSocket();
    return true;
}

namespace {

// The index of a description line's schedule character, or -1.
int DescriptionIndex(QChar c, bool jobSeries) {
    if (c == QLatin1Char('0')) return 0;
    if (c >= QLatin1Char('A') && c <= QLatin1Char('K')) return c.unicode() - 'A' + 1;
    if (c == QLatin1Char('X')) return jobSeries ? 12 : 5;
    return -1;
}

}  // namespace

QString EmailListFile(const QString& loggerKey) {
    const QString digits = loggerKey.mid(2);
    if (!loggerKey.startsWith(QLatin1String("::")) || digits.isEmpty()) return QString();
    for (const QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return QString();
    return modAppPath::AppPath + QStringLiteral("emaillist") + digits + QStringLiteral(".ini");
}

void LoadEmailList(const QString& loggerKey) {
    ScheduleDescriptions.fill(QString());
    EmailEntries.fill(EmailEntry());
    const QString path = EmailListFile(loggerKey);
    if (path.isEmpty()) return;
    QString error;
    const auto lines = platform::ReadTextLines(path, &error);
    if (!lines) {
        // A list that stands there and is refused (another user's link, a FIFO) is said: its
        // addresses get no e-mail.
        if (!platform::NothingAt(path)) {
            const QString text = QStringLiteral("The E-mail List ") + path +
                                 QStringLiteral(" could not be Read (") + error +
                                 QStringLiteral(") : no E-mail was Sent");
            Report(text, text, modMessages::kCritical);
        }
        return;
    }

    const int slot = vms::CurrentVeloMiner;
    const bool jobSeries = vms::IsSlot(slot) && series::IsJobSeries(vms::Model[slot]);
    int addressLines = 0;
    int entries = 0;
    for (const QString& line : *lines) {
        platform::PumpEvents(0);
        if (line.size() < 3) break;
        if (line.contains(QLatin1Char(';'))) {
            if (line[1] != QLatin1Char(';')) continue;
            const int index = DescriptionIndex(line[0], jobSeries);
            if (index >= 0) ScheduleDescriptions[index] = line.mid(2);
            continue;
        }
        if (line[1] != QLatin1Char(':') || line.indexOf(QLatin1Char('@'), 3) < 0) continue;
        if (++addressLines > kMaxEmailEntries) continue;
        const QString address = line.mid(2);
        int k = 1;
        while (k <= entries && EmailEntries[k].address != address)
            ++k;
        if (k > entries) {
            entries = k;
            EmailEntries[k].address = address;
        }
        EmailEntries[k].schedules += line[0];
    }
}

bool EntryDue(const QString& schedules, const QString& scheduleLetters,
              const modRunState::NoDataTable& scheduleNoData) {
    const int count = static_cast<int>(std::min<qsizetype>(scheduleLetters.size(), scheduleNoData.size()));
    bool any = false;
    for (int i = 0; i < count; ++i)
        any = any || !scheduleNoData[i];
    for (const QChar c : schedules) {
        if (c == QLatin1Char('0') && any) return true;
        const qsizetype p = scheduleLetters.indexOf(c);
        if (p >= 0 && p < count && !scheduleNoData[static_cast<int>(p)]) return true;
    }
    return false;
}

void EmailUnloadedData(int slot) {
    if (!vms::IsSlot(slot)) return;
    LoadEmailList(vms::LoggerKey[slot]);
    const QString letters = series::ScheduleLetters(vms::Model[slot]);
    // A schedule whose data file could not be written whole is mailed to no one; said once
    // where the list names someone for it.
    for (int i = 0; i < letters.size() && vms::IsSchedule(i); ++i) {
        if (!modRunState::DataFileCut[i] || vms::ScheduleSelected[slot][i] != 1) continue;
        bool wanted = false;
        for (int k = 1; k <= kMaxEmailEntries && !wanted; ++k)
            wanted = !EmailEntries[k].isEmpty() && Wants(EmailEntries[k].schedules, letters[i]);
        if (!wanted) continue;
        const QString text = QStringLiteral("Schedule ") + letters[i] +
                             QStringLiteral(" is not Mailed : its Data File could not be Written whole");
        Report(text, text, modMessages::kStatusOnly);
    }
    const modRunState::NoDataTable nothing = NothingToMail();
    for (int k = 1; k <= kMaxEmailEntries; ++k) {
        if (modUnloadState::StopRequested) return;
        const EmailEntry& entry = EmailEntries[k];
        if (entry.isEmpty()) continue;
        RecipientAddress = entry.address;
        RecipientSchedules = entry.schedules;
        // Whatever happens to one address, the next one follows.
        if (EntryDue(entry.schedules, letters, nothing)) EmailUnloadToRecipient();
    }
}

void EmailUnloadToRecipient() {
    if (modUnloadState::StopRequested) return;
    // The waits fall back to the logger's connection time-out while SMTPTimeout is 0;
    // a zero there must not reach the reply wait.
    if (vms::CurrentConnectionTimeout() == 0) {
        Report(QStringLiteral("Warning : SMTP Timeout is Zero"), GetLangText(1011), modMessages::kCritical);
        return;
    }
    InitSMTPSession();
    if (ConnectAndAuthenticateSMTP() && !modUnloadState::StopRequested) SendUnloadEmailMessage();
    CloseSMTPSocket();
}

UnloadMessage CurrentMessage() {
    UnloadMessage m;
    m.sender = modOptions::SMTPSender;
    m.recipient = RecipientAddress;
    m.recipientSchedules = RecipientSchedules;
    m.siteId = modOptions::SiteID;
    m.scheduleDescriptions = ScheduleDescriptions;
    const QLocale locale = QLocale::system();
    m.dateText = locale.toString(QDate::currentDate(), QLocale::ShortFormat);
    m.timeText = locale.toString(QTime::currentTime(), QLocale::LongFormat);
    const int slot = vms::CurrentVeloMiner;
    if (!vms::IsSlot(slot)) return m;
    m.loggerDescription = vms::Description[slot];
    m.jobSeries = series::IsJobSeries(vms::Model[slot]);
    m.schedules =
        ReportedSchedules(RecipientSchedules, series::ScheduleLetters(vms::Model[slot]),
                          vms::ScheduleSelected[slot], NothingToMail(), modScheduleFiles::DataFilePath[slot]);
    return m;
}

bool SendUnloadEmailMessage() {
    return SendUnloadMessage(CurrentMessage());
}

}  // namespace modSMTP
