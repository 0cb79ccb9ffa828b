#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPluginLoader>
#include <QString>

class IHandsUpCtrl;

// The hands-up plug-in as the live classroom uses it: loaded from the
// program's folder at start, asked to build the hands-up messages, which come
// back through message() for the room. When it cannot be loaded, reason()
// says why and nothing else works.
class KeHandsUpPlugin : public QObject
{
    Q_OBJECT
public:
    explicit KeHandsUpPlugin(QObject *parent = nullptr);
    ~KeHandsUpPlugin() override;

    // folder: where the plug-in file lies (the program's folder).
    bool load(const QString &folder);
    bool isLoaded() const { return m_ctrl != nullptr; }
    QString reason() const { return m_reason; }

    void request(const QString &uid, const QString &roomId);
    void cancel(const QString &uid, const QString &roomId);

signals:
    // A message from the plug-in, to be sent to the room.
    void message(const QJsonObject &content);

private slots:
    void onMsgContent(const QJsonObject &content);

private:
    QPluginLoader m_loader;
    IHandsUpCtrl *m_ctrl = nullptr;
    QString m_reason;
};
