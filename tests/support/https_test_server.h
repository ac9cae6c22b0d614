#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QThread>
#include <QUrl>

namespace testsupport {

// A certificate and its private key, made at test time with the openssl program.
struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;
};

// A self-signed certificate for `host` (an IP address or a DNS name), written into `dir`
// under `name`.pem / `name`.key. Null members when openssl fails.
TestCertificate make_test_certificate(const QString &dir, const QString &name, const QString &host);

// Makes the certificate a trusted root for every TLS connection this process opens
// from now on; nothing outside the process trusts it.
void trust_in_this_process(const QSslCertificate &certificate);

// A small HTTPS/1.1 server on 127.0.0.1, serving fixed answers by path from a
// thread of its own. Unknown paths get 404.
class HttpsTestServer {
public:
    struct Answer {
        int status = 200;
        QByteArray reason = "OK";
        QByteArray location;  // sent as Location when not empty
        QByteArray body;
        bool stall = false;  // read the request and never answer
        // After `body`, this many bytes of filler, written as the client takes them.
        qint64 filler = 0;
        // With no Content-Length, filler without end until the client goes.
        bool endless = false;
    };
    struct Request {
        QByteArray path;
        QByteArray user_agent;
    };

    explicit HttpsTestServer(const TestCertificate &identity);
    ~HttpsTestServer();
    HttpsTestServer(const HttpsTestServer &) = delete;
    HttpsTestServer &operator=(const HttpsTestServer &) = delete;

    void set_answer(const QByteArray &path, const Answer &answer);
    // https://127.0.0.1:<port><path>
    QString url(const QByteArray &path) const;
    quint16 port() const { return port_; }
    QList<Request> requests() const;
    // Bytes of the answers' bodies written to clients so far.
    qint64 body_bytes_sent() const;

private:
    friend class HttpsTestListener;
    Answer answer_for(const QByteArray &path) const;
    void record(const Request &request);
    void count_sent(qint64 bytes);

    TestCertificate identity_;
    QThread thread_;
    QObject *listener_ = nullptr;
    quint16 port_ = 0;
    mutable QMutex mutex_;
    QHash<QByteArray, Answer> answers_;
    QList<Request> requests_;
    qint64 body_bytes_sent_ = 0;
};

}  // namespace testsupport
