#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// Reads one field of a service reply, a launch argument or a room command.
// The services and the recorded boards write the same field as a string in
// one place and as a number in another, so every reader accepts both.
class KeJsonField
{
public:
    // A string as it is; a number as its shortest text (a whole number
    // without fraction or exponent); "" for anything else or a missing key.
    static QString text(const QJsonValue &value);
    static QString text(const QJsonObject &object, const char *key);

    // Only a JSON string; "" for anything else (documents whose every value
    // is a string, where a number in place of a string reads as empty).
    static QString string(const QJsonObject &object, const char *key);

    // A number as it is; a string read as a decimal number (0 when it is
    // none); 0 for anything else, and for NaN and infinities.
    static double number(const QJsonValue &value);
    static double number(const QJsonObject &object, const char *key);

    // True for 1 to maxDigits decimal digits and nothing else.
    static bool isDecimal(const QString &text, int maxDigits);

    // An id: a whole number, exact beyond a double's 53 bits, as decimal
    // text; "0" when the field is missing, not a number or out of the 64-bit
    // range. A string of decimal digits is taken as it is.
    static QString id(const QJsonObject &object, const char *key);
};
