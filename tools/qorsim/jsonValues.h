// Reading the plain values of a description: numbers, texts, names, raw bytes and the allowed keys
// of an object. Every failure is a cDescriptionError naming the place.
#ifndef QORSIM_JSONVALUES_H
#define QORSIM_JSONVALUES_H

#include <nlohmann/json.hpp>

#include <cstdint>
#include <initializer_list>
#include <string>

namespace qorsim {

using tJson = nlohmann::ordered_json;

// 0-15 for a hexadecimal digit, -1 for any other character.
int hexDigitValue(char c);

// The place of a member or an element, for messages: "pci[0]" + "slot" gives "pci[0].slot",
// "state" + "a.ini" gives "state[\"a.ini\"]".
std::string memberPlace(const std::string& where, const std::string& key);
std::string elementPlace(const std::string& where, std::size_t index);

void requireObject(const tJson& value, const std::string& where);
void requireArray(const tJson& value, const std::string& where);

// Refuses any key of `object` that `allowed` does not list, so that a misspelt key is not
// silently ignored.
void checkKeys(const tJson& object, const std::string& where,
               std::initializer_list<const char*> allowed);

// An unsigned number up to `limit`: a JSON integer or a text "0x" followed by hexadecimal digits.
std::uint32_t readNumber(const tJson& value, const std::string& where, std::uint32_t limit);

bool readFlag(const tJson& value, const std::string& where);

// A text without line ends, as a single-line file or INI entry needs.
std::string readLine(const tJson& value, const std::string& where);

// A name that stays inside its directory: not empty, not "." or "..", without "/" or NUL.
void checkPlainName(const std::string& name, const std::string& where);

// The bytes of {"hex": "0a0b"}: an even number of hexadecimal digits.
std::string readHexBytes(const tJson& value, const std::string& where);

// True for an object that is the {"hex": ...} form.
bool isHexForm(const tJson& value);

}  // namespace qorsim

#endif
