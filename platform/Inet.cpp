#include "platform/Inet.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QUrl>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/FtpServerName.h"
#include "platform/OutputFile.h"
#include "platform/TlsTrust.h"

namespace platform {

namespace {

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The local file of an upload, for reading: a plain file only, never one reached through a
// symbolic link at its name, and never waited on (a pipe would wait for a writer for ever).
// Null when it cannot be read; refused then says why when the name was refused.
std::FILE* OpenLocalFile(const QString& path, curl_off_t& size, QString& refused) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        struct stat st {};
        if (errno == ELOOP && ::lstat(name.constData(), &st) == 0 && S_ISLNK(st.st_mode))
            refused = kSymbolicLinkRefused;
        return nullptr;
    }
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    if (!known || !S_ISREG(st.st_mode)) {
        if (known) refused = kNotAFileRefused;
        ::close(fd);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) ::close(fd);
    size = st.st_size;
    return file;
}

bool HasLineBreak(const QString& text) {
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) ||
           text.contains(QChar(u'\0'));
}

// A path segment as it goes into the URL. A segment of dots alone is encoded too, so
// the URL parser does not fold it away before the server sees it.
QByteArray EncodeSegment(const QString& segment) {
    QByteArray encoded = QUrl::toPercentEncoding(segment);
    if (!segment.isEmpty() && segment.count(QLatin1Char('.')) == segment.size())
        encoded = QByteArray("%2E").repeated(segment.size());
    return encoded;
}

// The folder an FTP "CD path" leads to, as segments below the login folder.
QStringList ResolveFolder(QStringList folder, const QString& path) {
    if (path.startsWith(QLatin1Char('/'))) folder.clear();
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".")) continue;
        if (part == QLatin1String("..") && !folder.isEmpty() && folder.last() != QLatin1String("..")) {
            folder.removeLast();
            continue;
        }
        folder << part;
    }
    return folder;
}

QString Unquote(const QString& text) {
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        return text.mid(1, text.size() - 2);
    return text;
}

bool IsReadableFile(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isReadable();
}

// "local remote" of a PUT. The local path may hold blanks and comes without quotes, so
// the split is taken where the part before it names a readable file, preferring the
// split whose remote name is that file's own name. Either part may also be quoted.
bool SplitPutArguments(const QString& args, QString& local, QString& remote) {
    if (args.startsWith(QLatin1Char('"'))) {
        const qsizetype close = args.indexOf(QLatin1Char('"'), 1);
        if (close < 0) return false;
        local = args.mid(1, close - 1);
        remote = Unquote(args.mid(close + 1).trimmed());
        if (remote.isEmpty()) remote = QFileInfo(local).fileName();
        return true;
    }
    QString best;
    QString bestRemote;
    bool bestMatchesName = false;
    for (qsizetype i = args.indexOf(QLatin1Char(' ')); i >= 0; i = args.indexOf(QLatin1Char(' '), i + 1)) {
        const QString left = args.left(i);
        const QString right = Unquote(args.mid(i + 1).trimmed());
        if (right.isEmpty() || !IsReadableFile(left)) continue;
        const bool matchesName = right == QFileInfo(left).fileName();
        if (best.isEmpty() || (matchesName && !bestMatchesName) ||
            (matchesName == bestMatchesName && left.size() > best.size())) {
            best = left;
            bestRemote = right;
            bestMatchesName = matchesName;
        }
    }
    if (!best.isEmpty()) {
        local = best;
        remote = bestRemote;
        return true;
    }
    if (IsReadableFile(args)) {
        local = args;
        remote = QFileInfo(args).fileName();
        return true;
    }
    // No readable file: name the likeliest local part in the error.
    const qsizetype lastBlank = args.lastIndexOf(QLatin1Char(' '));
    local = lastBlank > 0 ? args.left(lastBlank) : args;
    remote.clear();
    return true;
}

Inet::Outcome OutcomeOf(CURLcode code) {
    switch (code) {
        case CURLE_OK:
            return Inet::Outcome::Ok;
        case CURLE_LOGIN_DENIED:
            return Inet::Outcome::LoginFailed;
        case CURLE_COULDNT_CONNECT:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
            return Inet::Outcome::CannotConnect;
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_FTP_ACCEPT_TIMEOUT:
            return Inet::Outcome::TimedOut;
        case CURLE_ABORTED_BY_CALLBACK:
            return Inet::Outcome::Cancelled;
        case CURLE_READ_ERROR:
            return Inet::Outcome::LocalFile;
        case CURLE_QUOTE_ERROR:
        case CURLE_REMOTE_ACCESS_DENIED:
        case CURLE_UPLOAD_FAILED:
        case CURLE_REMOTE_FILE_NOT_FOUND:
        case CURLE_FTP_COULDNT_SET_TYPE:
        case CURLE_REMOTE_DISK_FULL:
            return Inet::Outcome::Refused;
        default:
            return Inet::Outcome::Failed;
    }
}

}  // namespace

struct Inet::Session {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    bool loggedInUnencrypted = false;  // the user name and password went without TLS
    bool dataUnencrypted = false;      // logged in over TLS, the data connections without it
    QByteArray origin;                 // "ftp://host:port"
    ~Session() {
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
    }
};

struct Inet::Request {
    using Clock = std::chrono::steady_clock;
    enum Kind { Mkdir, Cd, Put } kind = Cd;
    quint64 id = 0;
    QByteArray url;
    QByteArray caFile;  // the trusted authorities; empty: the system's store
    QByteArray username;
    QByteArray password;
    long timeoutSeconds = kDefaultRequestTimeout;
    curl_slist* commands = nullptr;
    QStringList folderAfter;  // CD: the folder entered on success
    FILE* file = nullptr;     // PUT: the local file
    curl_off_t fileSize = 0;
    // Written by the worker only; read after it has been joined.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    QByteArray lastReply;
    CURLcode code = CURLE_OK;
    long responseCode = 0;
    // The last sign of life of the server (a reply line, a byte of data moved), and
    // whether the request was given up for want of one within timeoutSeconds.
    const std::atomic<bool>* cancel = nullptr;
    Clock::time_point lastActivity = Clock::now();
    curl_off_t bytesMoved = 0;
    bool stalled = false;
    CURL* easy = nullptr;
    bool loggedInUnencrypted = false;  // the login replies came on a connection without TLS
    bool protectionAsked = false;      // PROT P was the last command sent, not yet answered
    bool dataUnencrypted = false;      // the server refused to protect the data connections
    bool sizeAsked = false;            // PUT: SIZE was the last command sent, not yet answered
    qint64 sizeKept = -1;              // PUT: the bytes the server says it keeps; -1 unsaid
    QByteArray sizeReply;              // PUT: the reply to SIZE, kept apart from the upload's own
    curl_off_t bytesSent = 0;          // PUT: the bytes the upload sent

    ~Request() {
        if (file) std::fclose(file);
        curl_slist_free_all(commands);
        password.fill('\0');
    }
};

namespace {

size_t KeepReplyLine(char* data, size_t size, size_t count, void* target) {
    auto* request = static_cast<Inet::Request*>(target);
    const size_t bytes = size * count;
    const QByteArray line = QByteArray(data, static_cast<qsizetype>(bytes)).trimmed();
    const bool coded = line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0]));
    if (coded && request->sizeAsked)
        request->sizeReply = line;
    else if (coded)
        request->lastReply = line;
    // The replies to USER and PASS: whether the connection that carried them was secured.
    if (line.startsWith("331") || line.startsWith("230") || line.startsWith("332")) {
        curl_tlssessioninfo* tls = nullptr;
        if (curl_easy_getinfo(request->easy, CURLINFO_TLS_SSL_PTR, &tls) == CURLE_OK &&
            (!tls || !tls->internals))
            request->loggedInUnencrypted = true;
    }
    // The last line of the reply to PROT P: refused, the files go over data connections
    // without TLS, as the library goes on with a server that takes only the login over it.
    const bool lastLine = coded && (line.size() == 3 || line[3] == ' ');
    if (request->protectionAsked && lastLine) {
        request->protectionAsked = false;
        if (line[0] != '2') request->dataUnencrypted = true;
    }
    // The reply to SIZE after an upload: "213" and the bytes the server keeps of the file.
    if (request->sizeAsked && lastLine) {
        request->sizeAsked = false;
        bool ok = false;
        const qint64 kept = line.mid(4).trimmed().toLongLong(&ok);
        if (line.startsWith("213 ") && ok && kept >= 0) request->sizeKept = kept;
    }
    request->lastActivity = Inet::Request::Clock::now();
    return bytes;
}

// Each command sent on the control connection: only whether it asked for protected data
// connections, or for the size of the file uploaded, is kept, never its text (PASS carries
// the password).
int WatchCommands(CURL* /*easy*/, curl_infotype type, char* data, size_t size, void* target) {
    if (type != CURLINFO_HEADER_OUT) return 0;
    auto* request = static_cast<Inet::Request*>(target);
    auto starts = [&](const char* command, size_t length) {
        return size >= length && std::memcmp(data, command, length) == 0;
    };
    static constexpr char kProtect[] = "PROT P";
    static constexpr char kSize[] = "SIZE ";
    request->protectionAsked = starts(kProtect, sizeof kProtect - 1);
    request->sizeAsked = request->kind == Inet::Request::Put && starts(kSize, sizeof kSize - 1);
    return 0;
}

// Called by the transfer library about once a second, also while it waits for the
// server's reply to a finished upload (a wait it would otherwise hold for a minute
// whatever the time-out): a Cancel ends the request at once, and a server that has
// shown no sign of life for the request's time-out ends it as timed out.
int WatchRequest(void* target, curl_off_t /*dltotal*/, curl_off_t dlnow, curl_off_t /*ultotal*/,
                 curl_off_t ulnow) {
    auto* request = static_cast<Inet::Request*>(target);
    if (request->cancel->load()) return 1;
    const auto now = Inet::Request::Clock::now();
    if (dlnow + ulnow != request->bytesMoved) {
        request->bytesMoved = dlnow + ulnow;
        request->lastActivity = now;
        return 0;
    }
    if (now - request->lastActivity < std::chrono::seconds(request->timeoutSeconds)) return 0;
    request->stalled = true;
    return 1;
}

}  // namespace

Inet::Inet(QObject* parent) : QObject(parent) {
    GlobalInit();
}

Inet::~Inet() {
    Cancel();
}

bool Inet::LoggedInUnencrypted() const {
    return session_ && session_->loggedInUnencrypted;
}

bool Inet::DataUnencrypted() const {
    return session_ && session_->dataUnencrypted;
}

QString Inet::CurrentFolder() const {
    return QLatin1Char('/') + folder_.join(QLatin1Char('/'));
}

void Inet::fail(Outcome outcome, const QString& description) {
    outcome_ = outcome;
    errorDescription_ = description;
    responseCode_ = 0;
    responseInfo_.clear();
}

bool Inet::startSession(const QString& url) {
    session_.reset();
    folder_.clear();
    sessionUrl_.clear();
    const std::optional<FtpServer> server = FtpServerOfUrl(url);
    if (!server) return false;
    auto session = std::make_unique<Session>();
    session->multi = curl_multi_init();
    session->easy = curl_easy_init();
    if (!session->multi || !session->easy) return false;
    QString host = server->host;
    if (host.contains(QLatin1Char(':'))) host = QLatin1Char('[') + host + QLatin1Char(']');
    session->origin = "ftp://" + host.toUtf8() + ':' + QByteArray::number(server->port);
    folder_ = ResolveFolder({}, server->path);
    session_ = std::move(session);
    sessionUrl_ = url;
    return true;
}

bool Inet::Execute(const QString& url, const QString& operation) {
    if (executing_) {
        fail(Outcome::Busy, QStringLiteral("Still executing last request"));
        return false;
    }
    if (!url.isEmpty()) URL = url;
    if (!session_ || URL != sessionUrl_) {
        if (!startSession(URL)) {
            fail(Outcome::BadRequest, QStringLiteral("The URL is not an FTP address"));
            return false;
        }
    }
    if (HasLineBreak(operation)) {
        fail(Outcome::BadRequest, QStringLiteral("An operation is one line"));
        return false;
    }
    const qsizetype blank = operation.indexOf(QLatin1Char(' '));
    const QString verb = (blank < 0 ? operation : operation.left(blank)).toUpper();
    const QString args = blank < 0 ? QString() : operation.mid(blank + 1).trimmed();

    auto request = std::make_unique<Request>();
    request->id = ++requestId_;
    auto folderUrl = [this](const QStringList& folder) {
        QByteArray u = session_->origin + '/';
        for (const QString& segment : folder)
            u += EncodeSegment(segment) + '/';
        return u;
    };

    if (verb == QLatin1String("MKDIR") && !args.isEmpty()) {
        request->kind = Request::Mkdir;
        request->url = folderUrl(folder_);
        request->commands = curl_slist_append(nullptr, ("MKD " + args.toUtf8()).constData());
    } else if ((verb == QLatin1String("CD") && !args.isEmpty()) || verb == QLatin1String("CDUP")) {
        request->kind = Request::Cd;
        request->folderAfter =
            ResolveFolder(folder_, verb == QLatin1String("CDUP") ? QStringLiteral("..") : args);
        request->url = folderUrl(request->folderAfter);
    } else if (verb == QLatin1String("PUT") && !args.isEmpty()) {
        QString local;
        QString remote;
        if (!SplitPutArguments(args, local, remote)) {
            fail(Outcome::BadRequest, QStringLiteral("PUT needs a local file and a remote name"));
            return false;
        }
        QString refused;
        request->file = remote.isEmpty() ? nullptr : OpenLocalFile(local, request->fileSize, refused);
        if (!request->file) {
            fail(Outcome::LocalFile,
                 QStringLiteral("Cannot read the local file ") + local +
                     (refused.isEmpty() ? QString() : QStringLiteral(" (") + refused + QLatin1Char(')')));
            return false;
        }
        request->kind = Request::Put;
        QByteArray u = folderUrl(folder_);
        const QStringList remoteParts = remote.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        for (qsizetype i = 0; i < remoteParts.size(); ++i)
            u += EncodeSegment(remoteParts[i]) + (i + 1 < remoteParts.size() ? "/" : "");
        request->url = u;
        // Once the server has answered the upload, what it keeps of the file, where it can
        // say ("*": a server without SIZE does not fail the upload).
        if (!remoteParts.isEmpty())
            request->commands =
                curl_slist_append(nullptr, ("*SIZE " + remoteParts.constLast().toUtf8()).constData());
    } else {
        fail(Outcome::BadRequest, QStringLiteral("Unknown operation ") + verb);
        return false;
    }
    request->caFile = QFile::encodeName(TrustStoreFile());
    request->username = UserName.toUtf8();
    request->password = Password.toUtf8();
    request->timeoutSeconds = RequestTimeout > 0 ? RequestTimeout : kDefaultRequestTimeout;

    CURL* easy = session_->easy;
    request->easy = easy;
    curl_easy_reset(easy);
    curl_easy_setopt(easy, CURLOPT_URL, request->url.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp");
    // Credentials go to the library as such; the URL never holds them.
    curl_easy_setopt(easy, CURLOPT_USERNAME, request->username.constData());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, request->password.constData());
    // TLS (AUTH TLS) before the login wherever the server offers it, with its certificate
    // checked against the trusted authorities and its name; a server without it is used
    // in the clear, as before.
    curl_easy_setopt(easy, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    curl_easy_setopt(easy, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request->caFile.isEmpty()) curl_easy_setopt(easy, CURLOPT_CAINFO, request->caFile.constData());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROXY, "");  // a direct connection
    // The time-out bounds each wait for the server, not the login as a whole: each reply
    // (the greeting, AUTH, USER, PASS and every later one) by the server-response time-out,
    // and a connect or a TLS handshake that shows no sign of life by WatchRequest. The
    // library's connect time-out would cover all the replies of the login together.
    curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, request->timeoutSeconds);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, request->timeoutSeconds);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, request->errorBuffer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &KeepReplyLine);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, request.get());
    curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &WatchCommands);
    curl_easy_setopt(easy, CURLOPT_DEBUGDATA, request.get());
    curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
    request->cancel = &cancel_;
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &WatchRequest);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, request.get());
    switch (request->kind) {
        case Request::Mkdir:
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
            curl_easy_setopt(easy, CURLOPT_POSTQUOTE, request->commands);
            break;
        case Request::Cd:
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
            break;
        case Request::Put:
            curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
            if (request->commands) curl_easy_setopt(easy, CURLOPT_POSTQUOTE, request->commands);
            curl_easy_setopt(easy, CURLOPT_READDATA, request->file);
            curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, request->fileSize);
            break;
    }

    request_ = std::move(request);
    cancel_ = false;
    executing_ = true;
    outcome_ = Outcome::None;
    errorDescription_.clear();
    Session* session = session_.get();
    Request* running = request_.get();
    const quint64 id = running->id;
    worker_ = std::thread([this, session, running, id] {
        curl_multi_add_handle(session->multi, session->easy);
        bool done = false;
        while (!cancel_.load()) {
            int active = 0;
            curl_multi_perform(session->multi, &active);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(session->multi, &queued)) {
                if (message->msg == CURLMSG_DONE) {
                    running->code = message->data.result;
                    done = true;
                }
            }
            if (done || active == 0) break;
            // Sleeps until the connection has something or Cancel wakes it.
            curl_multi_poll(session->multi, nullptr, 0, 1000, nullptr);
        }
        if (!done) running->code = cancel_.load() ? CURLE_ABORTED_BY_CALLBACK : CURLE_RECV_ERROR;
        curl_easy_getinfo(session->easy, CURLINFO_RESPONSE_CODE, &running->responseCode);
        curl_easy_getinfo(session->easy, CURLINFO_SIZE_UPLOAD_T, &running->bytesSent);
        curl_multi_remove_handle(session->multi, session->easy);
        // The end is handled on the caller's thread; the posted call also wakes its pump.
        QMetaObject::invokeMethod(
            this, [this, id] { finish(id); }, Qt::QueuedConnection);
    });
    return true;
}

void Inet::joinWorker() {
    if (worker_.joinable()) worker_.join();
}

void Inet::finish(quint64 id) {
    if (!executing_ || !request_ || request_->id != id) return;
    joinWorker();
    executing_ = false;
    const Request& r = *request_;
    outcome_ = r.stalled ? Outcome::TimedOut : OutcomeOf(r.code);
    responseCode_ = static_cast<int>(r.responseCode);
    responseInfo_ = QString::fromUtf8(r.lastReply);
    // An upload's reply is its own, not that of the SIZE asked after it.
    if (!r.sizeReply.isEmpty()) responseCode_ = r.lastReply.left(3).toInt();
    if (r.loggedInUnencrypted && session_) session_->loggedInUnencrypted = true;
    if (r.dataUnencrypted && session_) session_->dataUnencrypted = true;
    if (outcome_ == Outcome::Ok && r.kind == Request::Put && r.sizeKept >= 0 && r.sizeKept != r.bytesSent) {
        // The server took the upload, but says it keeps another size of it: not sent.
        outcome_ = Outcome::Failed;
        responseCode_ = r.sizeReply.left(3).toInt();
        responseInfo_ = QString::fromUtf8(r.sizeReply);
        errorDescription_ = QStringLiteral("The server keeps %1 of the %2 bytes sent")
                                .arg(r.sizeKept)
                                .arg(static_cast<qint64>(r.bytesSent));
    } else if (outcome_ == Outcome::Ok) {
        errorDescription_.clear();
        if (r.kind == Request::Cd) folder_ = r.folderAfter;
    } else if (r.stalled) {
        errorDescription_ = QStringLiteral("No answer from the server within %1 s").arg(r.timeoutSeconds);
    } else {
        errorDescription_ =
            QString::fromUtf8(r.errorBuffer[0] ? r.errorBuffer : curl_easy_strerror(r.code)).trimmed();
    }
    request_.reset();
    Q_EMIT RequestCompleted(outcome_ == Outcome::Ok);
}

void Inet::Cancel() {
    if (executing_) {
        cancel_ = true;
        if (session_) curl_multi_wakeup(session_->multi);
        joinWorker();
        executing_ = false;
        request_.reset();
        fail(Outcome::Cancelled, QStringLiteral("Request cancelled"));
    }
    // Closing the session: the next request connects and logs in anew.
    session_.reset();
    folder_.clear();
    sessionUrl_.clear();
}

}  // namespace platform
