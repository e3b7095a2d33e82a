#pragma once

#include "common/filters/Filter.h"

#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

namespace filter_parsers
{

// Parsers of "$filter" texts: comparisons "FIELD OP VALUE" (or "VALUE OP FIELD", read with the
// operator mirrored) joined by "AND" (binding tighter) and "OR", grouped with parentheses. The caller
// upper-cases the text first; keywords and symbol names are matched exactly. Values are "true" or
// "false" (any case), a date-time, a signed 64-bit integer or a double-quoted string, tried in that
// order; a bare word is no value.
//
// Each kind has field keywords that stand for a column and take a named value (STATUS EQ SUCCESS is
// AHSTATUS EQ 0). Besides these, a plain comparison may name only the fields the kind allows (its
// keywords and its columns, or the list the caller gives for lists without keywords), and only the
// operators EQ, NE, GT, GE, LT, LE, LIKE and NOTLIKE. Anything else throws FilterSyntaxError.

// Audit entries: STATUS, USER, TIMESTAMP, ACTION.
std::unique_ptr<Filter> parseAuditFilter(std::string_view text);

// Turns a computer's UUID into its database id (0 when there is no such computer). Errors of the
// lookup pass to the caller of the parse.
using ComputerIdLookup = std::function<std::int64_t(const boost::uuids::uuid&)>;

// Detections: COMPUTERUUID, DETECTIONTYPE, SEVERITY.
std::unique_ptr<Filter> parseDetectionsFilter(std::string_view text, const ComputerIdLookup& computerIdOf);
// The same where a plain comparison may name the given fields (upper-case names) instead of the kind's own:
// a list that shows more columns than the kind's keywords cover.
std::unique_ptr<Filter> parseDetectionsFilter(std::string_view text, const ComputerIdLookup& computerIdOf,
                                              std::span<const std::string_view> plainFields);

// Incidents: STATUS-REASON, STATUS, SEVERITY.
std::unique_ptr<Filter> parseIncidentsFilter(std::string_view text);
// The same where a plain comparison may name the given fields (upper-case names) instead of the kind's own:
// a list that shows more columns than the kind's keywords cover.
std::unique_ptr<Filter> parseIncidentsFilter(std::string_view text, std::span<const std::string_view> plainFields);

// Lists without field keywords: plain comparisons over the given fields only.
std::unique_ptr<Filter> parseGenericFilter(std::string_view text, std::span<const std::string_view> fields);

// The fields a plain comparison may name in each kind.
std::span<const std::string_view> auditFilterFields();
std::span<const std::string_view> detectionsFilterFields();
std::span<const std::string_view> incidentsFilterFields();

// Parentheses may nest this deep; deeper texts are refused before parsing.
inline constexpr int maxFilterNesting = 32;

}  // namespace filter_parsers
