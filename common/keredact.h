#pragma once

#include <QString>

class QUrl;

// What a log line may show of a text that can hold credentials: the values
// of tokens, passwords (also their MD5), signatures, keys and certificates
// become "***", in JSON ("name":"value"), query and INI text (name=value)
// alike; names and everything else stay, so the line still says what
// happened. Used where a line logs a request, an answer or a launch record.
class KeRedact
{
public:
    static QString text(const QString &text);
    static QString text(const QByteArray &utf8);
    // An address without its query, user information and fragment.
    static QString url(const QUrl &url);
    static QString url(const QString &url);
    // True for a member or parameter name whose value is a secret.
    static bool isSecretName(const QString &name);
};
