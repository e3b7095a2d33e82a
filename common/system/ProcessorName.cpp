#include "common/system/ProcessorName.h"

#include <charconv>
#include <fstream>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "common/utils/TextConversion.h"

namespace machine_data
{
namespace
{

std::string_view trimProcessorField(std::string_view text) noexcept
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// "key<blanks>: value" -> key and value, both trimmed.
bool splitProcessorLine(std::string_view line, std::string_view& key, std::string_view& value) noexcept
{
    const auto colon = line.find(':');
    if (colon == std::string_view::npos)
        return false;
    key = trimProcessorField(line.substr(0, colon));
    value = trimProcessorField(line.substr(colon + 1));
    return true;
}

}  // namespace

bool readProcessorName(std::u16string& name, std::size_t capacity, bool appendClockRate,
                       const std::filesystem::path& cpuInfo)
{
    name.clear();
    std::ifstream in(cpuInfo);
    if (!in || capacity == 0)
        return false;
    std::optional<std::string> model;
    std::optional<std::string> processor;
    std::optional<unsigned> megahertz;
    std::string line;
    while (std::getline(in, line))
    {
        std::string_view key;
        std::string_view value;
        if (!splitProcessorLine(line, key, value))
            continue;
        if (key == "model name" && !model)
            model = std::string(value);
        else if (key == "Processor" && !processor)
            processor = std::string(value);
        else if (key == "cpu MHz" && !megahertz)
        {
            unsigned whole = 0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), whole);
            if (error == std::errc() && end != value.data())
                megahertz = whole;
        }
    }
    const std::optional<std::string>& chosen = model ? model : processor;
    if (!chosen || chosen->empty())
        return false;
    std::u16string text = utils::toWideReplacing(*chosen);
    if (appendClockRate && megahertz)
        text += utils::toWideReplacing(fmt::format(" ({} MHz)", *megahertz));
    if (text.size() > capacity - 1)
        text.resize(capacity - 1);
    name = std::move(text);
    return true;
}

}  // namespace machine_data
