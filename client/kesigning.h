#pragma once

#include <QMap>
#include <QString>
#include <QVariant>

// Request parameters, ordered by key with plain code-unit comparison, so
// upper-case keys come before lower-case ones.
using KeParams = QMap<QString, QVariant>;

namespace KeSigning {

// A parameter value as sent: text as UTF-8, numbers in decimal, bytes as is.
QByteArray valueBytes(const QVariant &value);

// "key=value" pairs in key order joined by "&"; nothing escaped.
QString signSource(const KeParams &params);

// MD5 of the UTF-8 bytes of text, 32 lower-case hexadecimal digits.
QString md5Hex(const QString &text);

// Adds `sign` (upper-case unless told otherwise) computed over params.
void sign(KeParams &params, bool upperCase = true);

// The common parameters nearly every call carries: apiVersion, appVersion,
// token and timestamp ("yyyyMMddhhmmss", local time).
// The signed-in account's token (process-wide state).
void addCommonParams(KeParams &params);
// The token given.
void addCommonParams(KeParams &params, const QString &token);
QString timestamp();

// Query text of a call that puts its parameters into the address: the signing
// text, then "&sign=" and the upper-case MD5 of that text's Latin-1 bytes.
QString signedQuery(const KeParams &params);

} // namespace KeSigning
