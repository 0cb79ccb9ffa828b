#pragma once

#include <QObject>
#include <QString>

// Hands the board's document the text of the two shape panel documents, so
// it can make a panel when a shape is chosen and drop it afterwards. Read
// from the resources on every read; "" when the resource cannot be opened.
class MxResLoader : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString polygonPanelFrame READ polygonPanelFrame CONSTANT)
    Q_PROPERTY(QString ellipsePanelFrame READ ellipsePanelFrame CONSTANT)
public:
    explicit MxResLoader(QObject *parent = nullptr);

    QString polygonPanelFrame() const;
    QString ellipsePanelFrame() const;

    // The text of a resource, "" when it cannot be opened.
    static QString resourceText(const QString &path);
};
