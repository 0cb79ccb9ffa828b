#pragma once

#include <QByteArray>

// Single DES in ECB mode, as the HTTP DNS resolver speaks it (the client asks,
// the sandbox's resolver answers). The cipher is
// libcrypto's; OpenSSL 3 keeps DES in its legacy provider, which is loaded
// once, on first use.
namespace KeDes {

// Encrypts with PKCS#5 fill (1 to 8 bytes, each holding the fill length).
// Empty when the key is not 8 bytes or the cipher is unavailable.
QByteArray encryptEcb(const QByteArray &key, const QByteArray &plain);

// Decrypts every whole 8-byte block and leaves any fill in place (the
// resolver's answers are cut at separators, not at the fill). A trailing
// partial block is ignored. Empty on a bad key or an unavailable cipher.
QByteArray decryptEcbBlocks(const QByteArray &key, const QByteArray &cipher);

// Removes a well-formed PKCS#5 fill; returns the data unchanged otherwise.
QByteArray stripFill(const QByteArray &data);

// Strict decryption: empty on a bad key, a length that is not whole blocks
// or a fill that is not well formed.
QByteArray decryptEcb(const QByteArray &key, const QByteArray &cipher);

} // namespace KeDes
