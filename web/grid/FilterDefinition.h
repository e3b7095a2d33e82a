#pragma once

#include <string>

#include "common/json/JsonValue.h"

namespace json_generator
{

// One checked leaf of a filter tree: the column as the request names it, the upper-case operator and
// the operand (possibly rewritten: relative dates, the virtual user).
struct FilterDefinition
{
    std::string frontendId;
    std::string filterOperator;
    utils::JsonValuePtr value;
};

}  // namespace json_generator
