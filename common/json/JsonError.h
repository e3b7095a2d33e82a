#pragma once

#include <string>

#include "common/json/JsonParserError.h"

namespace utils
{

// A semantic error about JSON that was read correctly (a missing or ill-typed field found by the
// caller). It carries no position: line 0, unknown column, no excerpt.
class JsonError : public JsonParserError
{
public:
    explicit JsonError(const std::string& message);
};

}  // namespace utils
