#include "web/grid/JsonGeneratorError.h"

#include <fmt/format.h>

namespace json_generator
{

std::string JsonGeneratorError::describe() const
{
    if (m_line == 0)
        return what();
    if (!m_property.empty())
        return fmt::format("Problem in the object defined in line {} in property \"{}\". {}", m_line, m_property,
                           what());
    return fmt::format("Problem in the object defined in line {}. {}", m_line, what());
}

void throwUnless(bool condition, const char* format, const std::string& argument)
{
    if (!condition)
        throw JsonGeneratorError(fmt::format(fmt::runtime(format), argument));
}

}  // namespace json_generator
