#pragma once

#include <QString>
#include <QStringList>

// Text helpers for the room commands, which are JSON written by hand so that
// the member order is the one the server and the recorded boards know.
class KeJsonText
{
public:
    // The value as a JSON string literal, quotes included.
    static QString quoted(const QString &value);
    // The value escaped for use between quotes already in a template.
    static QString escaped(const QString &value);

    // Replaces %1..%N in one pass, each with the escaped value; the values
    // are never searched for markers again, and "%10" is marker ten when there
    // are ten values. Markers without a value stay as they are.
    static QString fill(const QString &pattern, const QStringList &values);
};
