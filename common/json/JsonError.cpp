/*
 * Builds the error by handing its base a null parser position.
 */
#include "common/json/JsonError.h"

namespace utils
{

JsonError::JsonError(const std::string& message)
    : JsonParserError(static_cast<const IParserPosition*>(nullptr), message)
{
}

}  // namespace utils
