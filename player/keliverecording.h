#pragma once

#include "keplayerargs.h"

#include <QObject>
#include <QStringList>

// The recording of a live-room lesson, which the client does not download:
// the player asks the small-class service for the lesson's playback list and
// downloads its trail and voices into Documents/Kelo/<room>/ as the client
// does for small classes, then plays them as a small-class recording.
class KeLiveRecording : public QObject
{
    Q_OBJECT
public:
    explicit KeLiveRecording(QObject *parent = nullptr);

    // appDir: where the run configuration "Dezed.dll" lies.
    void fetch(const KePlayerArgs &args, const QString &appDir);
    KePlayerArgs playerArgs() const { return m_result; }
    QStringList notices() const { return m_notices; }

signals:
    void finished();

private:
    KePlayerArgs m_result;
    QStringList m_notices;
};
