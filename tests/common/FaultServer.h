#pragma once

#include "TestCertificate.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QQueue>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

// A small HTTP/1.1 server on loopback for what a real server will not do on
// demand: ignore Range, announce a wrong Content-Range start, refuse a range,
// cut the connection or stall in the middle of a body, fail with 404 or any
// other status, ask for credentials, or send a body that never ends.
// Optionally encrypted with a given certificate. Every answer closes its
// connection unless keep-alive is switched on. Each request is recorded; the
// answers to the next requests are queued, and the default answer serves the
// file honouring Range (and If-Range, against the file's ETag or
// Last-Modified).
class FaultServer : public QTcpServer
{
    Q_OBJECT
public:
    enum Fault
    {
        Serve,               // 200, or 206 for a satisfiable "bytes=N-" range; 416 past the end
        IgnoreRange,         // 200 with the whole file whatever the request asked
        WrongRangeStart,     // 206 whose Content-Range and body start at `offset`
        RangeNotSatisfiable, // 416
        CutBody,  // as Serve, but the connection closes when the body reaches file position `offset`
        Stall,    // as Serve up to file position `offset`, then silence (offset < 0: not even headers)
        NotFound, // 404 with a small HTML body
        Redirect, // 302 to another path, no body
        // 200 without a length whose body goes on as long as the client reads
        // (offset > 0: the connection closes after that many bytes)
        EndlessBody,
        // The status `offset` (401, 403, 410, 503, ...) with a small HTML
        // body; a 401 carries a Basic challenge
        Status
    };

    struct Answer
    {
        Fault fault = Serve;
        qint64 offset = 0;
        bool emptyBody = false; // for 404 and 416: no body at all
    };

    struct Request
    {
        QByteArray method;
        QByteArray path;
        QList<QPair<QByteArray, QByteArray>> headers;
        // The value of a header, name compared without regard to case.
        QByteArray Header(const QByteArray& name) const;
    };

    explicit FaultServer(QObject* parent = nullptr);
    ~FaultServer() override;

    // Listens on a free loopback port; encrypted with the certificate when
    // one is given.
    bool Start();
    bool StartEncrypted(const TestCertificate& certificate);

    // A file with a Last-Modified and an ETag header when given. A request
    // with If-Range gets the whole file (200) unless the value equals the
    // file's strong ETag or its Last-Modified, as a real server does.
    void SetFile(const QByteArray& path, const QByteArray& content,
                 const QDateTime& lastModified = QDateTime(), const QByteArray& etag = QByteArray());
    // The Last-Modified text the server sends for a time.
    static QByteArray HttpDate(const QDateTime& time);
    void QueueAnswer(const Answer& answer) { m_queued.enqueue(answer); }
    void QueueAnswer(Fault fault, qint64 offset = 0) { QueueAnswer(Answer{fault, offset, false}); }
    void SetDefaultAnswer(const Answer& answer) { m_default = answer; }
    // Complete answers leave the connection open for the next request.
    void SetKeepAlive(bool keepAlive) { m_bKeepAlive = keepAlive; }
    // From now on a request without these Basic credentials gets a 401 with
    // a challenge (the queued answers wait); an empty user switches it off.
    void RequireCredentials(const QByteArray& user, const QByteArray& password);
    // The Authorization value these credentials make.
    static QByteArray BasicAuthorization(const QByteArray& user, const QByteArray& password);
    // Connections accepted so far.
    int ConnectionCount() const { return m_iConnections; }

    const QList<Request>& Requests() const { return m_requests; }
    QUrl Url(const QByteArray& path) const;

signals:
    void requestReceived(int index);

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    struct File
    {
        QByteArray content;
        QDateTime lastModified;
        QByteArray etag;
    };

    void OnReadyRead(QTcpSocket* socket);
    // False when the connection is finished with (closed or stalled).
    bool Respond(QTcpSocket* socket, const Request& request);
    // Keeps an EndlessBody answer flowing as the client reads it.
    void FeedEndlessBody(QTcpSocket* socket);

    bool m_bEncrypted = false;
    bool m_bKeepAlive = false;
    QByteArray m_requiredAuthorization; // empty: none asked for
    int m_iConnections = 0;
    TestCertificate m_certificate;
    QHash<QByteArray, File> m_files;
    QQueue<Answer> m_queued;
    Answer m_default;
    QList<Request> m_requests;
    QHash<QTcpSocket*, QByteArray> m_pending;
};
