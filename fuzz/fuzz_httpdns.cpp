// The HTTP DNS answer: any bytes go through the hexadecimal decoding and the
// DES decryption with the deployment's key; what comes out is an IP address
// or nothing.
#include "fuzzquiet.h"

#include <kehttpdns.h>

#include <QByteArray>
#include <QHostAddress>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    keFuzzQuiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray answer(reinterpret_cast<const char *>(data), int(size));
    QString decrypted;
    const QString address = KeHttpDns::addressFromAnswer(answer, &decrypted);
    if (!address.isEmpty() && QHostAddress(address).isNull())
        abort();
    // Hexadecimal halves the size; the decryption adds nothing.
    if (decrypted.size() > answer.size())
        abort();
    return 0;
}
