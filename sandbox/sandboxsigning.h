#pragma once

#include <map>
#include <string>

// The platform's check of a request's `sign`: MD5 over "key=value" pairs of
// every other field, in byte order of the keys, joined by "&".
namespace SandboxSigning {

using Fields = std::map<std::string, std::string>;

std::string signText(const Fields &fields); // without "sign"
std::string md5Hex(const std::string &bytes, bool upperCase);

enum class Case { Upper, Lower };
// True when fields carry a `sign` that matches the rest.
bool verify(const Fields &fields, Case expected = Case::Upper);

} // namespace SandboxSigning
