#pragma once

#include <QByteArray>
#include <QString>

class QNetworkAccessManager;
class QNetworkRequest;

// A download that is only taken when it arrived whole: no network error,
// status 200 and the announced length. Gives up after idleMs without a
// received byte (the services name no limit of their own). One redirect is
// followed.
namespace KeCheckedGet {

bool get(QNetworkAccessManager *network, QNetworkRequest request, int idleMs, QByteArray *body, QString *why);

} // namespace KeCheckedGet
