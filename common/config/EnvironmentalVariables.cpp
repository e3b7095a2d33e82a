#include "common/config/EnvironmentalVariables.h"

#include <cctype>
#include <cstdlib>

#include <fmt/format.h>

#include "common/utils/TextConversion.h"

extern char** environ;

namespace utils
{

std::string EnvironmentalVariables::getVariable(const std::string& name) const
{
    if (const char* value = std::getenv(name.c_str()))
        return value;
    for (char** entry = environ; entry && *entry; ++entry)
    {
        const std::string_view text(*entry);
        const auto eq = text.find('=');
        if (eq != std::string_view::npos && utils::equalsIgnoringAsciiCase(text.substr(0, eq), name))
            return std::string(text.substr(eq + 1));
    }
    return {};
}

std::vector<std::string> EnvironmentalVariables::listPrefixed(const std::string& prefix) const
{
    // "{prefix}_(.+)" matched against whole entries: the prefix literally, then at least one character of
    // a single line. Compared by hand, as a regular expression would recurse once per character of a value.
    const std::string head = prefix + "_";
    std::vector<std::string> result;
    for (char** entry = environ; entry && *entry; ++entry)
    {
        const std::string_view text(*entry);
        if (text.size() <= head.size() || text.compare(0, head.size(), head) != 0 || !utils::isValidUtf8(text))
            continue;
        const std::string_view rest = text.substr(head.size());
        if (rest.find_first_of("\r\n") != std::string_view::npos)
            continue;
        result.emplace_back(rest);
    }
    return result;
}

const EnvironmentalVariables& EnvironmentalVariables::instance()
{
    static const EnvironmentalVariables environment;
    return environment;
}

std::string makeEnvironmentName(std::string_view path)
{
    std::string name;
    name.reserve(path.size());
    for (std::size_t i = 0; i < path.size();)
    {
        const auto c = static_cast<unsigned char>(path[i]);
        if (c < 0x80)
        {
            name.push_back(c == '.' ? '_' : static_cast<char>(c));
            ++i;
            continue;
        }
        // One '*' per character, not per byte.
        name.push_back('*');
        ++i;
        while (i < path.size() && (static_cast<unsigned char>(path[i]) & 0xC0) == 0x80)
            ++i;
    }
    return fmt::format("VQ_{}", name);
}

std::optional<std::string> expandEnvironmentPath(std::string_view text, const IEnvironmentalVariables& environment)
{
    std::string result;
    result.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size())
    {
        const auto open = text.find('%', pos);
        if (open == std::string_view::npos)
        {
            result.append(text.substr(pos));
            break;
        }
        result.append(text.substr(pos, open - pos));
        const auto close = text.find('%', open + 1);
        if (close == std::string_view::npos)
        {
            result.append(text.substr(open));
            break;
        }
        const std::string name(text.substr(open + 1, close - open - 1));
        const std::string value = name.empty() ? std::string() : environment.getVariable(name);
        if (value.empty())
        {
            // Unset: keep the reference and let the closing '%' start the next one, as the shell does.
            result.append(text.substr(open, close - open));
            pos = close;
            continue;
        }
        result.append(value);
        pos = close + 1;
    }
    return result;
}

}  // namespace utils
