#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

// The application object of the UI-stall benchmarks: measures how long the
// longest single event handler ran on the UI thread (events handled inside a
// handler's own event loop count towards that handler).
class TimingApp : public QCoreApplication
{
public:
    using QCoreApplication::QCoreApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_depth > 0)
            return QCoreApplication::notify(receiver, event);
        ++m_depth;
        QElapsedTimer t;
        t.start();
        const bool r = QCoreApplication::notify(receiver, event);
        worstNs = qMax(worstNs, t.nsecsElapsed());
        --m_depth;
        return r;
    }
    qint64 worstNs = 0;

    static TimingApp *instance() { return static_cast<TimingApp *>(QCoreApplication::instance()); }

private:
    int m_depth = 0;
};
