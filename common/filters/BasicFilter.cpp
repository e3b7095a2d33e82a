/*
 * Holds one comparison and writes it as JSON, for example {"A": {"OP": 5}}. The value's held type
 * picks its literal form; column, operator and string values pass through the JSON escaper, since
 * they may contain quotes. Output is appended to the caller's string, so a whole tree can share
 * one buffer.
 */
#include "common/filters/BasicFilter.h"

#include <fmt/format.h>

#include <chrono>

#include "common/json/JsonEscape.h"

namespace filter_parsers
{
namespace
{

std::string jsonQuoted(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    utils::appendJsonEscaped(out, text);
    out.push_back('"');
    return out;
}

std::string utcText(utils::TimePoint time)
{
    using namespace std::chrono;
    // Rounding down rather than towards zero keeps times before 1970 right: -1 second gives day -1
    // and a clock of 23:59:59, so 1969-12-31T23:59:59Z. Fractions of a second are dropped.
    const auto seconds = floor<std::chrono::seconds>(time.time_since_epoch());
    const auto days = floor<std::chrono::days>(seconds);
    const year_month_day date{sys_days{days}};
    const hh_mm_ss clock{seconds - days};
    return fmt::format("\"{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z\"", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), clock.hours().count(),
                       clock.minutes().count(), clock.seconds().count());
}

}  // namespace

BasicFilter::BasicFilter(std::string column, std::string op, FilterValue value)
    : Filter(std::move(column)), m_operator(std::move(op)), m_value(std::move(value))
{
}

std::string BasicFilter::valueText() const
{
    struct Visitor
    {
        std::string operator()(bool value) const { return value ? "true" : "false"; }
        std::string operator()(std::int64_t value) const { return std::to_string(value); }
        std::string operator()(utils::TimePoint value) const { return utcText(value); }
        std::string operator()(const std::string& value) const { return jsonQuoted(value); }
    };
    // A new alternative in FilterValue needs its own overload in the visitor.
    return std::visit(Visitor{}, m_value);
}

void BasicFilter::appendJson(std::string& out) const
{
    out += "{";
    out += jsonQuoted(column());
    out += ": {";
    out += jsonQuoted(m_operator);
    out += ": ";
    out += valueText();
    out += "}}";
}

}  // namespace filter_parsers
