// Precompiled for every library, test and benchmark: all of Qt Core
// (what <QtTest> pulls in) and the headers of the other modules they use
// most. Nothing here may depend on a module macro (QT_GUI_LIB,
// QT_WIDGETS_LIB, ...): the targets sharing it build with different ones,
// and the compiler takes a precompiled header only where the macros it reads
// are as they were. <QtTest> itself reads them, so each test still parses it.
#include <QtCore/QtCore>

#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtNetwork/QUdpSocket>

#include <QtGui/QColor>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <functional>
#include <memory>
#include <string>
#include <vector>
