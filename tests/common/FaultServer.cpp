/*
 * Runs a loopback HTTP/1.1 server whose answers are chosen per request, so that a client can be
 * tested against faults. incomingConnection wraps each accepted descriptor in a plain or TLS
 * socket and gives it an empty buffer in m_pending. OnReadyRead adds incoming bytes to that buffer
 * until a blank line ends a header block, then parses and records the request, emits
 * requestReceived and hands it to Respond. Respond answers with the next queued Answer or the
 * default one, and returns true only for a complete keep-alive answer, which lets OnReadyRead go
 * on with further buffered requests. An EndlessBody answer is kept flowing by FeedEndlessBody,
 * which keeps its byte count in the socket's properties.
 */
#include "FaultServer.h"

#include <QHostAddress>
#include <QLocale>
#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

// The first header whose name matches wins, and later duplicates are never seen; an empty array
// comes back when none matches.
QByteArray FaultServer::Request::Header(const QByteArray& name) const
{
    for (const auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return QByteArray();
}

FaultServer::FaultServer(QObject* parent)
    : QTcpServer(parent)
{}

FaultServer::~FaultServer()
{
    // Closing first stops new connections from arriving while the sockets are torn down.
    close();
    const QList<QTcpSocket*> sockets = m_pending.keys();
    for (QTcpSocket* socket : sockets) {
        // Cut off from this object first, so that abort() cannot reach the disconnected handler,
        // which would schedule a deleteLater for a socket deleted right here.
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
}

bool FaultServer::Start()
{
    m_bEncrypted = false;
    // Port 0 lets the system pick a free port; serverPort() then reports it to Url.
    return listen(QHostAddress::LocalHost, 0);
}

bool FaultServer::StartEncrypted(const TestCertificate& certificate)
{
    m_bEncrypted = true;
    m_certificate = certificate;
    return listen(QHostAddress::LocalHost, 0);
}

void FaultServer::SetFile(const QByteArray& path, const QByteArray& content, const QDateTime& lastModified,
                          const QByteArray& etag)
{
    m_files.insert(path, File{content, lastModified, etag});
}

void FaultServer::RequireCredentials(const QByteArray& user, const QByteArray& password)
{
    // The whole expected header value is stored, and Respond compares it byte for byte.
    m_requiredAuthorization = user.isEmpty() ? QByteArray() : BasicAuthorization(user, password);
}

QByteArray FaultServer::BasicAuthorization(const QByteArray& user, const QByteArray& password)
{
    // For user "u" and password "p" this gives "Basic dTpw", the base64 of "u:p".
    return "Basic " + QByteArray(user + ':' + password).toBase64();
}

QUrl FaultServer::Url(const QByteArray& path) const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2")
                    .arg(m_bEncrypted ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(serverPort()) +
                QString::fromLatin1(path));
}

void FaultServer::incomingConnection(qintptr socketDescriptor)
{
    QTcpSocket* socket = nullptr;
    if (m_bEncrypted) {
        // The TLS handshake starts at once as the server side, and no client certificate is asked
        // for.
        auto* sslSocket = new QSslSocket(this);
        if (!sslSocket->setSocketDescriptor(socketDescriptor)) {
            // A descriptor that cannot be taken over is dropped and is not counted as a
            // connection.
            delete sslSocket;
            return;
        }
        sslSocket->setPeerVerifyMode(QSslSocket::VerifyNone);
        sslSocket->setLocalCertificate(m_certificate.certificate);
        sslSocket->setPrivateKey(m_certificate.key);
        sslSocket->startServerEncryption();
        socket = sslSocket;
    } else {
        socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(socketDescriptor)) {
            delete socket;
            return;
        }
    }
    ++m_iConnections;
    // An entry in m_pending marks a live connection; once the disconnected handler removes it,
    // later OnReadyRead calls do nothing.
    m_pending.insert(socket, QByteArray());
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        m_pending.remove(socket);
        socket->deleteLater();
    });
}

void FaultServer::OnReadyRead(QTcpSocket* socket)
{
    auto it = m_pending.find(socket);
    if (it == m_pending.end())
        return;
    it.value() += socket->readAll();
    // Looping handles several requests that arrive in one read; only the header block of each is
    // consumed.
    for (;;) {
        const int end = it.value().indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // Each line keeps its trailing '\r' after the split on '\n', and trimmed() removes it
        // below. Removing end + 4 bytes drops the header block and the blank line, so the buffer
        // begins with the next request.
        const QList<QByteArray> lines = it.value().left(end).split('\n');
        it.value().remove(0, end + 4);
        Request request;
        // "GET /a.bin HTTP/1.1" yields method "GET" and path "/a.bin"; value() gives an empty
        // array for any missing part.
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.path = requestLine.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines.at(i).indexOf(':');
            // A line without ':' or starting with one is skipped.
            if (colon > 0)
                request.headers.append(
                    {lines.at(i).left(colon).trimmed(), lines.at(i).mid(colon + 1).trimmed()});
        }
        m_requests.append(request);
        // The index passed is the request's position in Requests().
        emit requestReceived(m_requests.size() - 1);
        if (!Respond(socket, request)) {
            // Nothing more is read from a connection that is closing or stalled.
            disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
            return;
        }
        // Looked up again because the hash may have changed while the request was signalled and
        // answered, and the old iterator must not be used.
        it = m_pending.find(socket);
        if (it == m_pending.end())
            return;
    }
}

QByteArray FaultServer::HttpDate(const QDateTime& time)
{
    // The C locale keeps day and month names in English. If-Range compares against exactly this
    // text.
    return QLocale::c().toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'")).toLatin1();
}

void FaultServer::FeedEndlessBody(QTcpSocket* socket)
{
    // Each connection keeps its own count in socket properties, so one server can feed several
    // endless bodies.
    static const QByteArray chunk(65536, 'e');
    // A limit, when one was given, closes the connection after that many bytes.
    const QVariant limit = socket->property("endlessLimit");
    qint64 sent = socket->property("endlessSent").toLongLong();
    // Only as fast as the client takes it: counted are the bytes not yet
    // encrypted and those not yet handed to the system.
    const auto* sslSocket = qobject_cast<QSslSocket*>(socket);
    const auto queued = [socket, sslSocket] {
        return socket->bytesToWrite() + (sslSocket ? sslSocket->encryptedBytesToWrite() : 0);
    };
    // Refilling stops once 4 × 65536 = 262144 bytes are queued; the next written signal calls this
    // again. The limit is checked before each write, so a limit of 100000 closes after 131072
    // bytes, at the end of the first chunk that passes it.
    while (socket->state() == QAbstractSocket::ConnectedState && queued() < 4 * chunk.size()) {
        if (limit.isValid() && sent >= limit.toLongLong()) {
            socket->disconnectFromHost();
            break;
        }
        socket->write(chunk);
        sent += chunk.size();
    }
    socket->setProperty("endlessSent", sent);
}

bool FaultServer::Respond(QTcpSocket* socket, const Request& request)
{
    // Refused when credentials are required and the Authorization header differs in any byte.
    const bool refused =
        !m_requiredAuthorization.isEmpty() && request.Header("Authorization") != m_requiredAuthorization;
    // On refusal no queued answer is taken, so it still waits for a request with the right
    // credentials.
    Answer answer = m_queued.isEmpty() || refused ? m_default : m_queued.dequeue();
    if (refused)
        answer = Answer{Status, 401, false};
    // Files are known by their plain path; the request line carries it encoded.
    const auto fileIt = m_files.constFind(QByteArray::fromPercentEncoding(request.path));

    QByteArray status;
    QList<QByteArray> headers;
    QByteArray body;
    qint64 bodyStart = 0;   // file position of the body's first byte
    qint64 sendUpTo = -1;   // file position where sending stops (-1: all)
    bool closeAfter = true; // false: stall with the connection open

    if (answer.fault == EndlessBody) {
        // With no Content-Length and Connection: close, the body ends only when the connection
        // does.
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                          "Connection: close\r\n\r\n";
        socket->write(head);
        // An offset of 0 or below sets no limit, so the body runs until the client goes away.
        if (answer.offset > 0)
            socket->setProperty("endlessLimit", answer.offset);
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { FeedEndlessBody(socket); });
        // For TLS the refill also follows encryptedBytesWritten, because queued() counts the
        // encrypted buffer as well.
        if (auto* sslSocket = qobject_cast<QSslSocket*>(socket))
            connect(sslSocket, &QSslSocket::encryptedBytesWritten, this,
                    [this, socket] { FeedEndlessBody(socket); });
        FeedEndlessBody(socket);
        return false;
    }

    if (answer.fault == Status) {
        static const QHash<qint64, QByteArray> reasons{
            {401, "Unauthorized"},          {403, "Forbidden"},          {404, "Not Found"}, {410, "Gone"},
            {500, "Internal Server Error"}, {503, "Service Unavailable"}};
        // Codes missing from the table get the reason "Status": 418 becomes "418 Status".
        status = QByteArray::number(answer.offset) + ' ' + reasons.value(answer.offset, "Status");
        if (answer.offset == 401)
            headers.append("WWW-Authenticate: Basic realm=\"update site\"");
        if (!answer.emptyBody)
            body = "<html><body>" + status + "</body></html>\n";
    } else if (answer.fault == Redirect) {
        status = "302 Found";
        // The raw request path plus ".moved", so "/a.bin" goes to "/a.bin.moved". There is no
        // body, so Content-Length is 0.
        headers.append("Location: " + request.path + ".moved");
    } else if (answer.fault == NotFound || fileIt == m_files.constEnd()) {
        status = "404 Not Found";
        if (!answer.emptyBody)
            body = "<html><body>404 Not Found</body></html>\n";
    } else {
        const QByteArray& content = fileIt->content;
        const qint64 size = content.size();
        qint64 requested = -1;
        const QByteArray range = request.Header("Range");
        // Only the open-ended form is understood: "bytes=100-" gives 100, while "bytes=0-99"
        // leaves -1 and the whole file is sent.
        if (range.startsWith("bytes=") && range.endsWith('-'))
            requested = range.mid(6, range.size() - 7).toLongLong();
        // If-Range: the range only if the file is still the one the client has.
        const QByteArray ifRange = request.Header("If-Range");
        if (!ifRange.isEmpty()) {
            // A weak ETag never matches, and the date must equal HttpDate's text exactly.
            const bool strongEtag = !fileIt->etag.isEmpty() && !fileIt->etag.startsWith("W/");
            const bool same = (strongEtag && ifRange == fileIt->etag) ||
                              (fileIt->lastModified.isValid() && ifRange == HttpDate(fileIt->lastModified));
            if (!same)
                requested = -1;
        }

        if (fileIt->lastModified.isValid())
            headers.append("Last-Modified: " + HttpDate(fileIt->lastModified));
        if (!fileIt->etag.isEmpty())
            headers.append("ETag: " + fileIt->etag);

        Fault fault = answer.fault;
        if (fault == Serve || fault == CutBody || fault == Stall) {
            if (requested >= size)
                fault = RangeNotSatisfiable;
        }
        switch (fault) {
        case RangeNotSatisfiable:
            status = "416 Requested Range Not Satisfiable";
            headers.append("Content-Range: bytes */" + QByteArray::number(size));
            if (!answer.emptyBody)
                body = "<html><body>416 Requested Range Not Satisfiable</body></html>\n";
            break;
        case IgnoreRange:
            status = "200 OK";
            body = content;
            break;
        case WrongRangeStart:
            status = "206 Partial Content";
            // The requested start is ignored; both the body and Content-Range begin at offset.
            bodyStart = answer.offset;
            break;
        default:
            if (requested >= 0) {
                status = "206 Partial Content";
                bodyStart = requested;
            } else {
                status = "200 OK";
            }
            if (fault == CutBody || fault == Stall) {
                // sendUpTo is a file position, not a body length.
                sendUpTo = answer.offset;
                closeAfter = fault == CutBody;
            }
            break;
        }
        if (status.startsWith("206")) {
            // A start past the end gives an empty body, while the Content-Range end is still size
            // - 1.
            body = content.mid(static_cast<int>(bodyStart));
            headers.append("Content-Range: bytes " + QByteArray::number(bodyStart) + '-' +
                           QByteArray::number(size - 1) + '/' + QByteArray::number(size));
        } else if (status.startsWith("200")) {
            body = content;
        }
    }

    // Stalled and cut answers always close or hang, even with keep-alive switched on.
    const bool keepOpen = m_bKeepAlive && closeAfter && sendUpTo < 0;
    QByteArray head = "HTTP/1.1 " + status + "\r\n";
    // The full length is announced even when the body is cut, so the client sees a short body.
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += "Content-Type: application/octet-stream\r\n";
    head += keepOpen ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    for (const QByteArray& header : qAsConst(headers))
        head += header + "\r\n";
    head += "\r\n";

    // Only a Stall with a negative offset gets here; with offset 0 the headers go out but no body
    // bytes do.
    if (!closeAfter && sendUpTo < 0)
        return false; // stall before the headers
    socket->write(head);
    if (sendUpTo >= 0) {
        // Range start 100 with offset 300 sends 200 bytes. An offset below the start sends none,
        // and the count is capped at the body's length.
        const qint64 count = qBound<qint64>(0, sendUpTo - bodyStart, body.size());
        socket->write(body.constData(), count);
    } else {
        socket->write(body);
    }
    if (!closeAfter)
        return false; // stall in the middle of the body
    if (keepOpen)
        return true;
    if (sendUpTo >= 0) {
        // Cut in the middle of the body: close only once the client has had
        // time to read what was sent, so that it sees a broken body. Closing
        // at once can look to Qt like a connection lost before the answer,
        // which it quietly sends again by itself.
        QPointer<QTcpSocket> guard(socket);
        // QPointer turns null if the disconnected handler deletes the socket within the 50 ms.
        QTimer::singleShot(50, this, [guard] {
            if (guard)
                guard->disconnectFromHost();
        });
        return false;
    }
    // disconnectFromHost writes out any pending data before the connection closes.
    socket->disconnectFromHost();
    return false;
}
