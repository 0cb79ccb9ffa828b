#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;

// The download of a new client installer and its start: fetched beside its
// final name, renamed once whole, started, and the client ended.
class KeInstallerDownload : public QObject
{
    Q_OBJECT
public:
    explicit KeInstallerDownload(QObject *parent = nullptr);
    ~KeInstallerDownload() override;

    // Fetches url (only over TLS or from the host of serviceBase) into
    // programDir; ignored while a download runs.
    void start(const QString &url, const QString &serviceBase, const QString &programDir);

    // How a started installer ends the client; the application's exit unless replaced.
    void setExitHandler(std::function<void(int)> handler) { m_exit = std::move(handler); }

    void onReadyRead();
    void onFinished();
    void onProgress(qlonglong bytesRead, qlonglong totalBytes);

signals:
    void progressChanged(int received, int total);
    // The installer could not be fetched or started; the client keeps running.
    void failed(QString message);

private:
    void failDownload(const QString &why);

    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    QFile *m_partFile = nullptr;
    QString m_installerPath;
    std::function<void(int)> m_exit;
};
