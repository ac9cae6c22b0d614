/*
 * Serves canned HTTPS answers for tests. make_test_certificate runs openssl for a self-signed EC
 * certificate and reads it back, and trust_in_this_process adds it to the default TLS
 * configuration. HttpsTestServer owns a HttpsTestListener that it moves to its own thread, where
 * it listens on an ephemeral localhost port and is also destroyed. For each connection the
 * listener waits for the end of the request head, records the path and User-Agent, and writes the
 * configured Answer. The answers table, the request log and the byte count are shared between
 * threads behind mutex_.
 */
#include "support/https_test_server.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QMutexLocker>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>

namespace testsupport {

TestCertificate make_test_certificate(const QString &dir, const QString &name, const QString &host)
{
    const QString cert_path = QDir(dir).filePath(name + QStringLiteral(".pem"));
    const QString key_path = QDir(dir).filePath(name + QStringLiteral(".key"));
    // QHostAddress parses only literal addresses, so a null result means `host` is a name and gets
    // a DNS entry, while an address gets an IP entry.
    const QString alt_name =
        QHostAddress(host).isNull() ? QStringLiteral("DNS:") + host : QStringLiteral("IP:") + host;
    QProcess openssl;
    // Merged channels let the warning carry openssl's error text.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                   "-nodes", "-keyout", key_path, "-out", cert_path, "-days", "2", "-subj",
                   "/CN=" + host, "-addext", "subjectAltName=" + alt_name});
    TestCertificate made;
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit
        || openssl.exitCode() != 0) {
        qWarning("openssl failed: %s", openssl.readAll().constData());
        return made;
    }
    QFile cert_file(cert_path);
    QFile key_file(key_path);
    if (!cert_file.open(QIODevice::ReadOnly) || !key_file.open(QIODevice::ReadOnly))
        return made;
    made.certificate = QSslCertificate(cert_file.readAll(), QSsl::Pem);
    made.key = QSslKey(key_file.readAll(), QSsl::Ec, QSsl::Pem);
    return made;
}

void trust_in_this_process(const QSslCertificate &certificate)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificate(certificate);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

class HttpsTestListener : public QTcpServer {
public:
    explicit HttpsTestListener(HttpsTestServer *owner) : owner_(owner) {}

protected:
    void incomingConnection(qintptr descriptor) override
    {
        // Parented to the listener, so deleting the listener also deletes any open sockets.
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setLocalCertificate(owner_->identity_.certificate);
        socket->setPrivateKey(owner_->identity_.key);
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        // Per-connection buffer of received bytes, freed when its socket is destroyed.
        auto *received = new QByteArray();
        connect(socket, &QObject::destroyed, [received] { delete received; });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QSslSocket::readyRead, socket, [this, socket, received] {
            // Only the read that first completes the blank line after the headers triggers an
            // answer; later bytes on the connection just accumulate.
            const bool had_header = received->contains("\r\n\r\n");
            received->append(socket->readAll());
            if (!had_header && received->contains("\r\n\r\n"))
                answer(socket, *received);
        });
        socket->startServerEncryption();
    }

private:
    void answer(QSslSocket *socket, const QByteArray &request)
    {
        // Splits on '\n' and trims the '\r'; for "GET /a HTTP/1.1" the path is the second word,
        // "/a".
        const QList<QByteArray> lines = request.left(request.indexOf("\r\n\r\n")).split('\n');
        const QList<QByteArray> request_line = lines.value(0).trimmed().split(' ');
        HttpsTestServer::Request seen;
        seen.path = request_line.value(1);
        for (const QByteArray &line : lines) {
            const int colon = line.indexOf(':');
            // Header names are compared case-insensitively, and a later User-Agent line overwrites
            // an earlier one.
            if (colon > 0 && line.left(colon).trimmed().toLower() == "user-agent")
                seen.user_agent = line.mid(colon + 1).trimmed();
        }
        owner_->record(seen);

        const HttpsTestServer::Answer reply = owner_->answer_for(seen.path);
        // A stalled request is still recorded; the socket stays open with nothing written until
        // the client leaves.
        if (reply.stall)
            return;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reply.reason
                          + "\r\nContent-Type: text/html\r\nConnection: close\r\n";
        // Without Content-Length, Connection: close makes the body run until the server closes.
        if (!reply.endless)
            head +=
                "Content-Length: " + QByteArray::number(reply.body.size() + reply.filler) + "\r\n";
        if (!reply.location.isEmpty())
            head += "Location: " + reply.location + "\r\n";
        socket->write(head + "\r\n" + reply.body);
        // Only body bytes are counted, never the head.
        owner_->count_sent(reply.body.size());
        if (reply.filler == 0 && !reply.endless) {
            socket->disconnectFromHost();
            return;
        }
        // The filler goes out a piece at a time, whenever the client has taken the
        // last one, so that a client that stops reading stops the server too.
        auto *left = new qint64(reply.endless ? -1 : reply.filler);
        connect(socket, &QObject::destroyed, [left] { delete left; });
        const auto write_more = [this, socket, left] {
            // Waits until both the plain and the encrypted buffers have drained, so at most one
            // piece is in flight.
            if (socket->encryptedBytesToWrite() + socket->bytesToWrite() > 0)
                return;
            // E.g. filler 100000 goes out as 65536 then 34464; the next call finds 0 left and
            // disconnects.
            const qint64 piece = *left < 0 ? 65536 : qMin<qint64>(*left, 65536);
            if (piece == 0) {
                socket->disconnectFromHost();
                return;
            }
            socket->write(QByteArray(int(piece), 'x'));
            owner_->count_sent(piece);
            if (*left > 0)
                *left -= piece;
        };
        // Fires as TLS data leaves, calling write_more again for the next piece.
        connect(socket, &QSslSocket::encryptedBytesWritten, socket, write_more);
        write_more();
    }

    HttpsTestServer *owner_;
};

HttpsTestServer::HttpsTestServer(const TestCertificate &identity) : identity_(identity)
{
    // The listener has no parent, so it can move to thread_ before the thread starts.
    auto *listener = new HttpsTestListener(this);
    listener_ = listener;
    listener->moveToThread(&thread_);
    thread_.start();
    // Blocks until listen has run on the server thread, so port_ is set when the constructor
    // returns; it stays 0 if listening fails.
    QMetaObject::invokeMethod(
        listener,
        [this, listener] {
            if (listener->listen(QHostAddress::LocalHost, 0))
                port_ = listener->serverPort();
        },
        Qt::BlockingQueuedConnection);
}

HttpsTestServer::~HttpsTestServer()
{
    // The listener and its sockets are deleted on their own thread before that thread is stopped.
    QMetaObject::invokeMethod(
        listener_, [this] { delete listener_; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

void HttpsTestServer::set_answer(const QByteArray &path, const Answer &answer)
{
    QMutexLocker lock(&mutex_);
    answers_.insert(path, answer);
}

QString HttpsTestServer::url(const QByteArray &path) const
{
    // port_ is only written in the constructor, so it is read here without the mutex.
    return QStringLiteral("https://127.0.0.1:%1%2").arg(port_).arg(QString::fromUtf8(path));
}

QList<HttpsTestServer::Request> HttpsTestServer::requests() const
{
    QMutexLocker lock(&mutex_);
    return requests_;
}

qint64 HttpsTestServer::body_bytes_sent() const
{
    QMutexLocker lock(&mutex_);
    return body_bytes_sent_;
}

void HttpsTestServer::count_sent(qint64 bytes)
{
    QMutexLocker lock(&mutex_);
    body_bytes_sent_ += bytes;
}

HttpsTestServer::Answer HttpsTestServer::answer_for(const QByteArray &path) const
{
    QMutexLocker lock(&mutex_);
    // Exact byte match on the path, query string included.
    if (answers_.contains(path))
        return answers_.value(path);
    Answer missing;
    missing.status = 404;
    missing.reason = "Not Found";
    missing.body = "<html><body>Not Found</body></html>";
    return missing;
}

void HttpsTestServer::record(const Request &request)
{
    QMutexLocker lock(&mutex_);
    requests_.append(request);
}

}  // namespace testsupport
