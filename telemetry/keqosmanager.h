#pragma once

#include "keqoscollector.h"

#include <QJsonObject>
#include <QMap>
#include <QStringList>

namespace kelopingback {
class PingbackManager;
}

// Small-class lessons and a few client-wide actions, reported as tracking
// records. Its collector queue carries only what start-up finds in the local
// buffer.
class KeQosManager : public KeQosCollector
{
    Q_OBJECT
public:
    static KeQosManager *instance();
    explicit KeQosManager(
        kelopingback::PingbackManager *records, const Options &options = Options(), QObject *parent = nullptr);

    void init(const QString &initData, const QString &userType);
    void reportEvent(const QString &event, const QJsonObject &data);

    QString lessonId() const { return m_lessonId; }

    // The event names whose records carry the lesson's live information.
    static const QStringList &liveInfoEvents();
    // True when the event has a row in the record tables (caller, extras or live info).
    static bool isKnown(const QString &event);
    // The record type of an event: HEARTBEAT for the quality samples, else CLICK.
    static int recordType(const QString &event);
    // The event's members that go into the record, by key.
    static QMap<QString, QString> extraEntries(const QString &event, const QJsonObject &data);

private:
    kelopingback::PingbackManager *m_records;
    QString m_lessonId;
};
