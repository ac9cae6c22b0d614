#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>

#include <optional>

class QNetworkReply;

namespace vaskel {

// Reads the maker's download page once, in its own thread, and reports a newer
// version announced for this build's platform tag together with its absolute link.
// Destroying it while the check runs ends the check promptly and waits for it.
class UpdateCheckerThread : public QThread {
    Q_OBJECT
public:
    UpdateCheckerThread(const QString &current_version, const QString &update_url,
                        QObject *parent = nullptr);
    ~UpdateCheckerThread() override;

    const QString current_version;
    const QString update_url;

    // One anchor of the page: its address as written and its text without markup.
    struct Link {
        QString href;
        QString text;
    };

    // The check's steps; public so they can be examined on their own.
    static QString _get_platform_tag();
    static QList<Link> _extract_links(const QString &html);
    static QString _strip_html(const QString &text);
    static std::optional<QString> _extract_version_from_text(const QString &text,
                                                             const QString &os_tag);
    QString _build_absolute_url(const QString &url) const;
    // Whether an address is a well-formed https address with a host: the only kind
    // of download link reported, since only it is fetched with a certificate check.
    static bool _is_https_address(const QString &url);
    static bool _is_greater(const QString &candidate, const QString &reference);
    // UTF-8 with every ill-formed byte sequence left out.
    static QString decode_page(const QByteArray &body);

signals:
    void update_available(const QString &version, const QString &url);

protected:
    void run() override;

private:
    std::optional<QByteArray> fetch_page(QString *error);

    // The request in flight, so that the destructor can abort it inside this thread.
    QMutex reply_mutex_;
    QNetworkReply *active_reply_ = nullptr;
};

}  // namespace vaskel
