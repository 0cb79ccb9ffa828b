#pragma once

#include <string>

// The resolver's side of DES-ECB (PKCS#5 fill): the client's DES helper in
// the sandbox's std::string terms.
namespace SandboxDes {

std::string encrypt(const std::string &key, const std::string &plain);
// Removes the fill; empty on a bad key, a ragged length or a bad fill.
std::string decrypt(const std::string &key, const std::string &cipher);

std::string toHex(const std::string &bytes);
// Empty on an odd length or a character that is not hexadecimal.
std::string fromHex(const std::string &hex);

} // namespace SandboxDes
