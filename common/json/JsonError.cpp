#include "common/json/JsonError.h"

JsonError::JsonError(const std::string& message) : JsonParserError(static_cast<const IParserPosition*>(nullptr), message)
{
}
