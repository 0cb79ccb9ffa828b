/*
 * Serves the two shape panel documents as text read from the library's resources, and registers
 * those resources whenever an instance is made.
 */
#include "mxresloader.h"

#include "kewhiteboardresources.h"

#include <QFile>

MxResLoader::MxResLoader(QObject *parent)
    : QObject(parent)
{
    KeWhiteboardResources::init();
}

QString MxResLoader::polygonPanelFrame() const
{
    return resourceText(QStringLiteral(":/PolygonPanelWidget.qml"));
}

QString MxResLoader::ellipsePanelFrame() const
{
    return resourceText(QStringLiteral(":/EllipsePanelWidget.qml"));
}

QString MxResLoader::resourceText(const QString &path)
{
    QFile file(path);
    // A path that cannot be opened yields an empty string, and the bytes are decoded as UTF-8.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}
