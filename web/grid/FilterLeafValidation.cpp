/*
 * Checks one filter condition from a request and returns it as a FilterDefinition, or throws.
 * makeFilterDefinition unwraps the two nested objects, createFilterDefinition finds the column and
 * upper-cases the operator, and validateFilterByType picks the check by the column's frontendType.
 * The operand passes through as the same shared value except in two cases: a relative date becomes
 * a UTC time text, and the virtual user becomes the list of its members. In both cases the
 * operator changes with the operand.
 */
#include "web/grid/FilterLeafValidation.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <regex>
#include <string>

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <fmt/format.h>

#include "common/json/JsonArray.h"
#include "common/json/JsonError.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/utils/TimestampText.h"
#include "common/utils/UuidText.h"
#include "web/access/VirtualUsersManager.h"

namespace json_generator
{
namespace filter_leaf_detail
{

const std::regex& relativeDatePattern()
{
    // The groups are a one-digit count, the unit and the client's offset in minutes, as in "7d
    // -120". Four digits at most keep the offset within int for the stoi in makeRelativeDateValue.
    static const std::regex pattern(R"((\d)([hdwmy]) ([\-]?\d{1,4}))");
    return pattern;
}

const std::regex& absoluteTimePattern()
{
    // Time parts may be left off from the right: "2024-05-06", "2024-05-06T07" and "2024-05-06
    // 07:08:09+02:00" match.
    static const std::regex pattern(R"(\d{4}-\d{2}-\d{2}((T|\s)\d{2}(:\d{2}(:\d{2})?)?)?Z?([-+]\d{2}:\d{2})?)");
    return pattern;
}

// Neither a relative date nor an absolute time is longer; longer client texts are refused without
// running a pattern over them.
constexpr std::size_t kLongestTimeText = 32;

utils::TimePoint wholeSeconds(utils::TimePoint time)
{
    return std::chrono::floor<std::chrono::seconds>(time);
}

// Midnight of a calendar day as a tick time point.
utils::TimePoint startOfDay(const boost::gregorian::date& day)
{
    static const boost::gregorian::date epoch(1970, 1, 1);
    const std::int64_t days = (day - epoch).days();
    return utils::TimePoint(utils::Ticks(days * utils::kTicksPerDay));
}

boost::gregorian::date utcDate(utils::TimePoint time)
{
    static const boost::gregorian::date epoch(1970, 1, 1);
    // Flooring, unlike division that rounds towards zero, puts times before 1970 on the right day:
    // one second before the epoch is day -1, 1969-12-31.
    const auto days = std::chrono::floor<std::chrono::days>(time.time_since_epoch()).count();
    return epoch + boost::gregorian::days(days);
}

}  // namespace filter_leaf_detail

std::string upperAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

FilterDefinition makeFilterDefinition(const utils::JsonValuePtr& leaf, const ColumnsManager& columns,
                                      const web::VirtualUsersManager* virtualUsers, utils::TimePoint now)
{
    if (!leaf || !leaf->isObject())
        throw utils::JsonParserError(leaf ? leaf->line() : 0, "Filter definition is not an object!");
    const auto& members = leaf->asObject().members();
    // The size is tested before begin() is read, since an empty object has no first member.
    // {"created": {"ge": "7d 0"}} yields the column "created" here and the operator "ge" with its
    // operand below.
    if (members.size() != 1)
        throw utils::JsonParserError(leaf->line(),
                                     "For filter definition object the only single json key may be defined!");
    const auto& [frontendId, state] = *members.begin();
    if (!state || !state->isObject())
        throw utils::JsonParserError(state ? state->line() : leaf->line(), "Filter state is not an object!");
    const auto& stateMembers = state->asObject().members();
    if (stateMembers.size() != 1)
        throw utils::JsonParserError(state->line(), "For filter state object the only single json key may be defined!");
    const auto& [operatorName, operand] = *stateMembers.begin();
    return createFilterDefinition(columns, frontendId, operatorName, operand, virtualUsers, now);
}

FilterDefinition createFilterDefinition(const ColumnsManager& columns, const std::string& frontendId,
                                        const std::string& operatorName, const utils::JsonValuePtr& operand,
                                        const web::VirtualUsersManager* virtualUsers, utils::TimePoint now)
{
    const ColumnsManager::Entry* entry = columns.find(frontendId);
    if (entry == nullptr)
        throw utils::JsonError(fmt::format("Invalid filter type. '{}' doesn't exist in this context", frontendId));
    return validateFilterByType(entry->column, frontendId, upperAscii(operatorName), operand, now, virtualUsers);
}

FilterDefinition validateFilterByType(const ColumnInfo& column, const std::string& frontendId,
                                      const std::string& upperOperator, const utils::JsonValuePtr& operand,
                                      utils::TimePoint now, const web::VirtualUsersManager* virtualUsers)
{
    switch (column.frontendType)
    {
    case FrontendType::Boolean: {
        // true, false, 0 and 1 are accepted; null, a missing operand and strings are not. The kind
        // is tested first so that intValue is read from integers alone.
        const bool valid =
            operand && (operand->kind() == utils::JsonValue::True || operand->kind() == utils::JsonValue::False ||
                        ((operand->kind() == utils::JsonValue::Int || operand->kind() == utils::JsonValue::UInt) &&
                         (operand->intValue() == 0 || operand->intValue() == 1)));
        if (!valid)
            throw utils::JsonError(fmt::format("Invalid filter type. '{}' must be boolean", frontendId));
        return FilterDefinition{frontendId, upperOperator, operand};
    }
    case FrontendType::Timestamp:
        return validateTimestampFilter(frontendId, upperOperator, operand, now);
    case FrontendType::SystemUser:
        return validateSystemUserFilter(frontendId, upperOperator, operand, virtualUsers);
    default:
        return FilterDefinition{frontendId, upperOperator, operand};
    }
}

FilterDefinition validateTimestampFilter(const std::string& frontendId, const std::string& upperOperator,
                                         const utils::JsonValuePtr& operand, utils::TimePoint now)
{
    // A null or missing operand keeps its operator and skips the text checks.
    if (!operand || operand->isNull())
        return FilterDefinition{frontendId, upperOperator, operand};
    if (!operand->isString())
        throw utils::JsonError(
            fmt::format("Invalid filter type. '{}' must be string", utils::JsonValue::write(operand.get())));
    const std::string& text = operand->text();
    // A relative date states an age while the column holds a time, so the comparison turns round:
    // an age of at most 7 days (LE) means a time at or after the boundary (GE). An operator other
    // than LE becomes LE. This test comes first because the absolute pattern below would refuse
    // "7d 0".
    if (utils::JsonValuePtr relative = makeRelativeDateValue(text, upperOperator, now))
        return FilterDefinition{frontendId, upperOperator == "LE" ? "GE" : "LE", std::move(relative)};
    if (text.size() > filter_leaf_detail::kLongestTimeText ||
        !std::regex_match(text, filter_leaf_detail::absoluteTimePattern()))
        throw utils::JsonError(
            fmt::format("Invalid filter type. '{}' must be in 'YYYY-MM-DD hh:mm:ss' format or relative format", text));
    return FilterDefinition{frontendId, upperOperator, operand};
}

FilterDefinition validateSystemUserFilter(const std::string& frontendId, const std::string& upperOperator,
                                          const utils::JsonValuePtr& operand,
                                          const web::VirtualUsersManager* virtualUsers)
{
    std::optional<boost::uuids::uuid> uuid;
    if (operand && operand->isString())
        uuid = utils::tryParseUuid(operand->text(), true);
    if (!uuid)
        throw utils::JsonError(fmt::format("Invalid filter type. '{}' must be user uuid", frontendId));
    // Other users pass with whatever operator they came with. A virtual user without members is
    // left alone too, so no empty IN list arises.
    if (virtualUsers == nullptr || *uuid != web::VirtualUsersManager::kVirtualUserUuid ||
        virtualUsers->members().empty())
        return FilterDefinition{frontendId, upperOperator, operand};
    // The list form exists for equality and its opposite alone: with members A and B, EQ becomes
    // IN [A, B] and NE becomes NOTIN [A, B].
    if (upperOperator != "EQ" && upperOperator != "NE")
        throw utils::JsonError(
            fmt::format("Invalid filter operator. '{}' accepts operators {} or {}", frontendId, "EQ", "NE"));
    auto members = std::make_shared<utils::JsonArray>(operand->line());
    for (const boost::uuids::uuid& member : virtualUsers->members())
        members->elements().push_back(utils::JsonValue::makeString(utils::toUuidString(member), operand->line()));
    return FilterDefinition{frontendId, upperOperator == "EQ" ? "IN" : "NOTIN", std::move(members)};
}

utils::JsonValuePtr makeRelativeDateValue(const std::string& text, const std::string& upperOperator,
                                          utils::TimePoint now)
{
    std::smatch match;
    // Null means "not a relative date" and is no error; validateTimestampFilter then tries the
    // absolute form.
    if (text.size() > filter_leaf_detail::kLongestTimeText ||
        !std::regex_match(text, match, filter_leaf_detail::relativeDatePattern()))
        return nullptr;
    const int count = match[1].str()[0] - '0';
    const char unit = match[2].str()[0];
    const int offsetMinutes = std::stoi(match[3].str());

    const utils::TimePoint current = filter_leaf_detail::wholeSeconds(now);
    utils::TimePoint boundary;
    if (unit == 'h')
    {
        // Hours count back from the current second, and neither the offset nor the operator
        // matters: "3h 120" at 10:00:00 gives 07:00:00.
        boundary = current - utils::Ticks(count * utils::kTicksPerHour);
    }
    else
    {
        boost::gregorian::date day = filter_leaf_detail::utcDate(current);
        switch (unit)
        {
        case 'd':
            // Today counts as the first day, so 1d stays on today and 7d on 2024-05-06 goes back 6
            // days to 2024-04-30. Weeks work the same way: 2w goes back 13 days.
            day -= boost::gregorian::days(count - 1);
            break;
        case 'w':
            day -= boost::gregorian::days(7 * count - 1);
            break;
        case 'm':
            // Months and years go back in full, with no day taken off. Boost stays within the
            // target month: 2024-03-31 less one month is 2024-02-29.
            day -= boost::gregorian::months(count);
            break;
        default:
            day -= boost::gregorian::months(12 * count);
            break;
        }
        // The client's day starts at its local midnight: that many minutes before the UTC midnight when
        // the client is east of UTC.
        const std::int64_t timeOfDay = upperOperator == "LE" ? 0 : (23 * 3600 + 59 * 60 + 59) * utils::kTicksPerSecond;
        // With LE the boundary is the first second of the day, otherwise the last. For "1d 120" on
        // 2024-05-06, LE gives 2024-05-05 22:00:00 and GE gives 2024-05-06 21:59:59.
        boundary = filter_leaf_detail::startOfDay(day) + utils::Ticks(timeOfDay) -
                   utils::Ticks(static_cast<std::int64_t>(offsetMinutes) * utils::kTicksPerMinute);
    }
    return utils::JsonValue::makeString(
        utils::formatTimestamp(filter_leaf_detail::wholeSeconds(boundary), "{:%Y-%m-%d %H:%M:%S}", false, false));
}

}  // namespace json_generator
