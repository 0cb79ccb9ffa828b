#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>

// Fields of a classroom request, ordered by key: the signing text and the
// parts of a multipart body follow that order.
using KeRoomFields = QMap<QString, QVariant>;

// How the classroom signs its requests: "key=value" for every field in key
// order joined by "&", values as they are; the signature is the upper-case
// hexadecimal MD5 of that text.
namespace KeRoomSigning {

// A field value as text: numbers in their shortest decimal form.
QString valueText(const QVariant &value);
// The signing text, without `sign`.
QString signText(const KeRoomFields &fields);
// Upper-case hexadecimal MD5 of the text's UTF-8 (or Latin-1) bytes.
QString signature(const QString &text, bool latin1 = false);
// Adds `sign` over the other fields (UTF-8).
void sign(KeRoomFields &fields);

// Local time as "yyyyMMddhhmmss".
QString timestamp();
// `token` and `timestamp`, and with withVersions also `apiVersion` and
// `appVersion`, from the launch parameters.
void addStandard(KeRoomFields &fields, bool withVersions = true);

// A form-encoded body: the fields and their `sign`, names and values
// percent-encoded, so that "&", "=", "+" or "%" in a value arrive as sent.
// The signature is over the raw text.
QByteArray formBody(const KeRoomFields &fields, bool latin1 = false);
// The same text for the query of an address (after its "?").
QByteArray signedQuery(const KeRoomFields &fields);

} // namespace KeRoomSigning
