#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/json/JsonValue.h"

namespace web
{

// The hashes a console request names in an array: each element a hash text (40 hexadecimal digits a
// SHA-1, 64 a SHA-256) or an object {"sha1": ..., "sha256": ...} whose members are such texts or null.
struct HashList
{
    // The distinct identifiers, in the order of their first element.
    std::vector<utils::UniqueModuleIdentifier> identifiers;
    std::size_t elementCount = 0;
    // Elements that name no hash: texts of another length and objects without a usable digest.
    std::size_t invalidCount = 0;
    // The invalid texts, each followed by "\r\n".
    std::string invalidText;
};

// utils::JsonParserError for a value that is no array, an element of another kind, an object without
// both members, or a hash text of the right length holding a character that is no hexadecimal digit.
HashList readHashList(const utils::JsonValue& array);

}  // namespace web
