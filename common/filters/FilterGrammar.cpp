// The X3 grammar of "$filter" texts. Spirit stays in this file: it is slow to compile, and callers
// only need the tree types and the parse functions of FilterParsers.h.

#include "common/filters/FilterParsers.h"

#include "common/filters/BasicFilter.h"
#include "common/filters/ComplexFilter.h"
#include "common/filters/FilterDateTime.h"
#include "common/filters/FilterOperators.h"
#include "common/filters/FilterSyntaxError.h"

#include <boost/fusion/include/at_c.hpp>
#include <boost/spirit/home/x3.hpp>
#include <boost/uuid/string_generator.hpp>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

namespace filter_parsers
{
namespace
{

namespace x3 = boost::spirit::x3;
using boost::fusion::at_c;

// Selects which keyword table BasicFilterRule may use. NoSpecific enables none of them, leaving
// only comparisons on plain fields.
enum class FilterKind
{
    Audit,
    Detections,
    Incidents,
    NoSpecific,
};

// What one parse needs besides the text; reached from the actions through the X3 context.
struct ParseState
{
    FilterKind kind;
    // A view, not a copy: the list behind it must outlive the parse.
    std::span<const std::string_view> plainFields;
    const ComputerIdLookup* computerIdOf = nullptr;
    // Set by actions that reject an alternative, and not cleared when another alternative then
    // succeeds. The last refusal wins, and parseWith looks at it only when the text as a whole has
    // failed.
    std::string refusal;
    // The field of the refusal when it is a field the list does not have.
    std::string refusedField;
};

struct ParseStateTag;

template <typename Context>
ParseState& stateOf(const Context& ctx)
{
    // parseWith stores a std::reference_wrapper in the context, hence get(); the actions change
    // parseWith's own object.
    return x3::get<ParseStateTag>(ctx).get();
}

// Gathers the operands of one AND or OR level: pushItem fills it and collapse empties it into a
// node.
struct FilterList
{
    std::vector<std::unique_ptr<Filter>> items;
};

// Lists both the written keywords and the column names, because these fields are also accepted by
// the plain rules. There the name is kept as written: STATUS compared with SUCCESS becomes column
// AHSTATUS with value 0, but STATUS compared with the number 0 stays column STATUS.
constexpr std::array<std::string_view, 8> auditFields{"STATUS",   "USER",   "TIMESTAMP",   "ACTION",
                                                      "AHSTATUS", "AHUSER", "AHTIMESTAMP", "AHOPERATION"};
constexpr std::array<std::string_view, 5> detectionsFields{"COMPUTERUUID", "DETECTIONTYPE", "SEVERITY", "COMPUTERID",
                                                           "USERTYPE"};
constexpr std::array<std::string_view, 6> incidentsFields{"STATUS-REASON",        "STATUS",         "SEVERITY",
                                                          "INCIDENTSTATUSREASON", "INCIDENTSTATUS", "INCIDENTSEVERITY"};

// ---- symbol tables: upper-case names of enumeration values, longest name wins -------------------

const x3::symbols<std::int64_t> auditStatusSymbols({{"SUCCESS", 0}, {"FORBIDDEN", 1}, {"FAILURE", 2}}, "symbols");

// The number is what the node carries: ACTION compared with LOGIN gives column AHOPERATION and the
// integer 40. Matching is case-sensitive, so "login" is not found. The numbers don't follow the
// order of the list, so a new entry needs a number chosen by hand.
const x3::symbols<std::int64_t> auditOperationSymbols({{"NOTE", 0},
                                                       {"CREATED", 1},
                                                       {"MODIFIED", 2},
                                                       {"DELETED", 3},
                                                       {"ENABLED", 4},
                                                       {"DISABLED", 5},
                                                       {"UNRESOLVED", 10},
                                                       {"RESOLVED", 11},
                                                       {"PRIORITYCHANGED", 12},
                                                       {"UNSAFE", 20},
                                                       {"SAFE", 21},
                                                       {"UNBANNED", 30},
                                                       {"BANNED", 31},
                                                       {"CLEANED", 32},
                                                       {"DOWNLOADSTART", 35},
                                                       {"DOWNLOADREADY", 36},
                                                       {"DOWNLOADRETRY", 37},
                                                       {"LOGIN", 40},
                                                       {"LOGOUT", 41},
                                                       {"KILL", 50},
                                                       {"SUBMITTOSANDVAULT", 51},
                                                       {"REMEDIATION", 60},
                                                       {"PROBELOGLOG", 61},
                                                       {"REMOTECONNECT", 62},
                                                       {"REMOTEDISCONNECT", 63},
                                                       {"REMOTECOMMAND", 64},
                                                       {"ADDEDTORULE", 70},
                                                       {"REMOVEDFROMRULE", 71},
                                                       {"STATECHANGED", 80},
                                                       {"TAGATTACHED", 90},
                                                       {"TAGDETACHED", 91},
                                                       {"ASSIGNEECHANGED", 100},
                                                       {"STATUSCHANGED", 101},
                                                       {"SEVERITYCHANGED", 104},
                                                       {"OBJECTADDED", 102},
                                                       {"OBJECTREMOVED", 103},
                                                       {"COMMENTADDED", 110},
                                                       {"COMMENTUPDATED", 111},
                                                       {"COMMENTDELETED", 112},
                                                       {"ACCEPTED", 113},
                                                       {"REJECTED", 114},
                                                       {"NOTIFICATIONRESOLVED", 115},
                                                       {"USERSACTIONSMODIFIED", 120},
                                                       {"TARGETSMODIFIED", 121},
                                                       {"ACCESSGROUPMODIFIED", 122}},
                                                      "symbols");

// These values start at 1 while the incident severities start at 0, so the two tables can't stand
// in for each other although both serve the keyword SEVERITY.
const x3::symbols<std::int64_t> detectionSeveritySymbols({{"INFO", 1}, {"WARNING", 2}, {"THREAT", 3}}, "symbols");

const x3::symbols<std::int64_t> incidentSeveritySymbols({{"LOW", 0}, {"MEDIUM", 1}, {"HIGH", 2}}, "symbols");

const x3::symbols<std::int64_t>
    incidentStatusSymbols({{"OPEN", 0}, {"IN-PROGRESS", 1}, {"CLOSED", 4}, {"WAITING-FOR-INPUT", 7}}, "symbols");

const x3::symbols<std::int64_t>
    incidentStatusReasonSymbols({{"CANCELED", 0}, {"FALSE-POSITIVE", 2}, {"TRUE-POSITIVE", 3}, {"SUSPICIOUS", 4}},
                                "symbols");

// ---- actions -------------------------------------------------------------------------------------

// Builds the comparison node into the enclosing rule's value, or refuses the alternative when the
// operator or the field is not one a filter may use.
template <typename Context>
void buildComparison(const Context& ctx, std::string column, const std::string& writtenOperator, FilterValue value,
                     bool valueFirst)
{
    auto& state = stateOf(ctx);
    auto op = acceptedOperator(writtenOperator);
    if (!op)
    {
        state.refusal = "unsupported operator '" + writtenOperator + "'";
        // An earlier alternative may have refused a field; its name must not travel with a message
        // about an operator.
        state.refusedField.clear();
        // Fails only this alternative: the parser goes back and tries the next one, so the text
        // may still be accepted.
        x3::_pass(ctx) = false;
        return;
    }
    // The node keeps the column on the left. A value written first needs the operator as seen from
    // the column: "5 is less than A" has to be stored as "A is greater than 5".
    if (valueFirst)
        op = mirrorOperator(*op);
    x3::_val(ctx) = std::make_unique<BasicFilter>(std::move(column), std::move(*op), std::move(value));
}

template <typename Context>
bool plainFieldAllowed(const Context& ctx, const std::string& field)
{
    auto& state = stateOf(ctx);
    // Compares whole names exactly, including case, with the list the caller gave.
    if (std::find(state.plainFields.begin(), state.plainFields.end(), field) != state.plainFields.end())
        return true;
    state.refusal = "unknown field '" + field + "'";
    state.refusedField = field;
    return false;
}

// keyword, operator, value
auto keywordFirst(const char* column)
{
    // Keeps the bare pointer, so column must be a string that lives as long as the rules, such as
    // a literal. The keyword parser yields no attribute, which leaves the operator at index 0 and
    // the value at index 1.
    return [column](auto& ctx) {
        auto& attr = x3::_attr(ctx);
        buildComparison(ctx, column, at_c<0>(attr), FilterValue(at_c<1>(attr)), false);
    };
}

// value, operator, keyword
auto valueFirst(const char* column)
{
    return [column](auto& ctx) {
        auto& attr = x3::_attr(ctx);
        buildComparison(ctx, column, at_c<1>(attr), FilterValue(at_c<0>(attr)), true);
    };
}

const auto plainFieldFirst = [](auto& ctx) {
    auto& attr = x3::_attr(ctx);
    // Checked before the operator, so that a comparison with both an unknown field and a bad
    // operator is reported by its field.
    if (!plainFieldAllowed(ctx, at_c<0>(attr)))
    {
        x3::_pass(ctx) = false;
        return;
    }
    buildComparison(ctx, at_c<0>(attr), at_c<1>(attr), std::move(at_c<2>(attr)), false);
};

const auto plainValueFirst = [](auto& ctx) {
    auto& attr = x3::_attr(ctx);
    if (!plainFieldAllowed(ctx, at_c<2>(attr)))
    {
        x3::_pass(ctx) = false;
        return;
    }
    // The value stands at index 0 and the field at index 2 here, the reverse of the action above;
    // true asks for the mirrored operator.
    buildComparison(ctx, at_c<2>(attr), at_c<1>(attr), std::move(at_c<0>(attr)), true);
};

// Node pointers can't be copied, so they are handed from rule to rule by move.
const auto moveToValue = [](auto& ctx) { x3::_val(ctx) = std::move(x3::_attr(ctx)); };
const auto setValue = [](auto& ctx) { x3::_val(ctx) = FilterValue(x3::_attr(ctx)); };

auto onlyFor(FilterKind kind)
{
    // Attached to x3::eps, which consumes nothing, so it acts as a gate: for another kind the
    // alternative ends before any text is read.
    return [kind](auto& ctx) { x3::_pass(ctx) = stateOf(ctx).kind == kind; };
}

// The rule checks only the shape, the conversion checks the ranges: month 13 matches the pattern
// but fails here.
const auto convertDateTime = [](auto& ctx) {
    if (auto time = parseFilterDateTime(x3::_attr(ctx)))
        x3::_val(ctx) = *time;
    else
        x3::_pass(ctx) = false;
};

const auto lookUpComputer = [](auto& ctx) {
    boost::uuids::uuid uuid{};
    try
    {
        uuid = boost::uuids::string_generator()(x3::_attr(ctx));
    }
    catch (const std::runtime_error&)
    {
        // Text that is no UUID fails the alternative; the exception must not leave the parser.
        x3::_pass(ctx) = false;
        return;
    }
    const auto* lookup = stateOf(ctx).computerIdOf;
    // A null pointer and an empty lookup both give id 0, so the comparison is still built, against
    // 0. The lookup runs as soon as the UUID has matched, so it is also called for a comparison
    // that is refused afterwards.
    x3::_val(ctx) = (lookup && *lookup) ? (*lookup)(uuid) : 0;
};

template <const char* Keyword>
auto collapse()
{
    return [](auto& ctx) {
        // The list rules require a first operand, so items is never empty. A single operand
        // replaces its list, which is why a ComplexFilter built here has at least two children and
        // redundant parentheses leave no trace. A AND B OR C becomes OR over the node AND(A, B)
        // and C.
        auto& items = x3::_attr(ctx).items;
        if (items.size() == 1)
            x3::_val(ctx) = std::move(items.front());
        else
            x3::_val(ctx) = std::make_unique<ComplexFilter>(Keyword, std::move(items));
    };
}

// The rules put this action last in its sequence, so an OR or AND without a valid operand after it
// adds nothing to the list.
const auto pushItem = [](auto& ctx) { x3::_val(ctx).items.push_back(std::move(x3::_attr(ctx))); };

// Named arrays because a string literal can't be a template argument for collapse.
constexpr char orKeyword[] = "OR";
constexpr char andKeyword[] = "AND";

// ---- common rules ------------------------------------------------------------------------------------

using FilterPtr = std::unique_ptr<Filter>;

// The rules are declared with their attribute types first and defined further down, which lets
// FilterRule refer back to ExpressionRule. BOOST_SPIRIT_DEFINE ties each name to its _def, so a
// new rule must be added there too.
const x3::rule<class TokenRule, std::string> TokenRule = "TokenRule";
const x3::rule<class DateTimeStringRule, std::string> DateTimeStringRule = "DateTimeStringRule";
const x3::rule<class DateTimeRule, utils::TimePoint> DateTimeRule = "DateTimeRule";
const x3::rule<class BooleanRule, bool> BooleanRule = "BooleanRule";
const x3::rule<class QuotedStringRule, std::string> QuotedStringRule = "QuotedStringRule";
const x3::rule<class ValueRule, FilterValue> ValueRule = "ValueRule";
const x3::rule<class UuidRule, std::string> UuidRule = "UuidRule";
const x3::rule<class ComputerUuidFilterRule, std::int64_t> ComputerUuidFilterRule = "ComputerUuidFilterRule";
const x3::rule<class DetectionTypeFilterRule, std::string> DetectionTypeFilterRule = "DetectionTypeFilterRule";

// A token runs until a blank, a quote or a parenthesis, so A=1 is one token and an operator needs
// blanks around it. It can't begin with a digit, which keeps unsigned numbers from being read as
// names.
const auto tokenChar = x3::ascii::graph - x3::lit('"') - x3::lit('(') - x3::lit(')');
const auto TokenRule_def = x3::lexeme[(tokenChar - x3::ascii::digit) >> *tokenChar];

const auto digits2 = x3::repeat(2)[x3::ascii::digit];
// The lexeme stops the skipper from eating the blank that may stand for a plus sign. In
// "2024-01-01T00:00:00 AND" that blank is not followed by HH:MM, so the optional offset matches
// nothing and AND is left for the list rule.
const auto DateTimeStringRule_def =
    x3::raw[x3::lexeme[x3::repeat(4)[x3::ascii::digit] >> '-' >> digits2 >> '-' >> digits2 >> 'T' >> digits2 >> ':' >>
                       digits2 >> ':' >> digits2 >>
                       -(((x3::ascii::char_('+') | x3::ascii::char_('-') | x3::ascii::char_(' ')) >> digits2 >> ':' >>
                          digits2) |
                         x3::lit('Z'))]];
const auto DateTimeRule_def = DateTimeStringRule[convertDateTime];

// The literals yield no attribute, so x3::attr supplies the bool. Unlike keywords and enumeration
// names, these words match in any case.
const auto BooleanRule_def =
    (x3::no_case[x3::lit("true")] >> x3::attr(true)) | (x3::no_case[x3::lit("false")] >> x3::attr(false));
// There are no escapes: a backslash is an ordinary character and a string can't contain a quote.
// Blanks inside are kept, and "" gives an empty string.
const auto QuotedStringRule_def = x3::lexeme['"' >> *(x3::char_ - '"') >> '"'];
// Dates go before integers, since x3::int64 would take the 2024 of a date and leave the rest
// unread.
const auto ValueRule_def =
    BooleanRule[setValue] | DateTimeRule[setValue] | x3::int64[setValue] | QuotedStringRule[setValue];

const auto hex = x3::ascii::xdigit;
const auto UuidRule_def =
    x3::raw[x3::lexeme[x3::repeat(8)[hex] >> '-' >> x3::repeat(4)[hex] >> '-' >> x3::repeat(4)[hex] >> '-' >>
                       x3::repeat(4)[hex] >> '-' >> x3::repeat(12)[hex]]];
const auto ComputerUuidFilterRule_def = UuidRule[lookUpComputer];
// The type is written without quotes and kept as a string, not mapped to a number.
const auto DetectionTypeFilterRule_def = TokenRule;

// ---- field tables ------------------------------------------------------------------------------------

// One field keyword in both orders.
template <typename ValueParser>
auto field(const char* keyword, const char* column, const ValueParser& value)
{
    // Both orders give the same column and value; only the operator handling differs. The value
    // parser must yield a type FilterValue can hold.
    return (x3::lit(keyword) >> TokenRule >> value)[keywordFirst(column)] |
           (value >> TokenRule >> x3::lit(keyword))[valueFirst(column)];
}

const x3::rule<class AuditFilterRule, FilterPtr> AuditFilterRule = "AuditFilterRule";
const x3::rule<class DetectionsFilterRule, FilterPtr> DetectionsFilterRule = "DetectionsFilterRule";
const x3::rule<class IncidentsFilterRule, FilterPtr> IncidentsFilterRule = "IncidentsFilterRule";

// A value that doesn't fit its keyword here is no error yet: BasicFilterRule goes on to the plain
// rules.
const auto AuditFilterRule_def =
    field("STATUS", "AHSTATUS", auditStatusSymbols) | field("USER", "AHUSER", QuotedStringRule) |
    field("TIMESTAMP", "AHTIMESTAMP", DateTimeRule) | field("ACTION", "AHOPERATION", auditOperationSymbols);

const auto DetectionsFilterRule_def = field("SEVERITY", "SEVERITY", detectionSeveritySymbols) |
                                      field("DETECTIONTYPE", "USERTYPE", DetectionTypeFilterRule) |
                                      field("COMPUTERUUID", "COMPUTERID", ComputerUuidFilterRule);

// STATUS-REASON goes before STATUS, which is its prefix.
const auto IncidentsFilterRule_def = field("STATUS-REASON", "INCIDENTSTATUSREASON", incidentStatusReasonSymbols) |
                                     field("STATUS", "INCIDENTSTATUS", incidentStatusSymbols) |
                                     field("SEVERITY", "INCIDENTSEVERITY", incidentSeveritySymbols);

// ---- structure: AND binds tighter than OR, parentheses group -----------------------------------------

const x3::rule<class ExpressionRule, FilterPtr> ExpressionRule = "ExpressionRule";
const x3::rule<class DisjunctionRule, FilterPtr> DisjunctionRule = "DisjunctionRule";
const x3::rule<class DisjunctionListRule, FilterList> DisjunctionListRule = "DisjunctionListRule";
const x3::rule<class ConjunctionRule, FilterPtr> ConjunctionRule = "ConjunctionRule";
const x3::rule<class ConjunctionListRule, FilterList> ConjunctionListRule = "ConjunctionListRule";
const x3::rule<class FilterRule, FilterPtr> FilterRule = "FilterRule";
const x3::rule<class BasicFilterRule, FilterPtr> BasicFilterRule = "BasicFilterRule";

const auto ExpressionRule_def = DisjunctionRule;
const auto DisjunctionRule_def = DisjunctionListRule[collapse<orKeyword>()];
// A parenthesised OR inside an OR is not flattened: (A OR B) OR C keeps a nested OR node as its
// first child.
const auto DisjunctionListRule_def = ConjunctionRule[pushItem] >> *(x3::lit("OR") >> ConjunctionRule[pushItem]);
const auto ConjunctionRule_def = ConjunctionListRule[collapse<andKeyword>()];
const auto ConjunctionListRule_def = FilterRule[pushItem] >> *(x3::lit("AND") >> FilterRule[pushItem]);
// A comparison can't begin with a parenthesis, so the two alternatives don't compete. The second
// recurses into the whole grammar, once for each level of parentheses.
const auto FilterRule_def = BasicFilterRule | (x3::lit('(') >> ExpressionRule >> x3::lit(')'));
// Keyword tables come before the plain rules; the other way round, a field such as USER, which is
// in both, would keep its written name instead of getting its column AHUSER.
const auto BasicFilterRule_def = (x3::eps[onlyFor(FilterKind::Audit)] >> AuditFilterRule[moveToValue]) |
                                 (x3::eps[onlyFor(FilterKind::Detections)] >> DetectionsFilterRule[moveToValue]) |
                                 (x3::eps[onlyFor(FilterKind::Incidents)] >> IncidentsFilterRule[moveToValue]) |
                                 (TokenRule >> TokenRule >> ValueRule)[plainFieldFirst] |
                                 (ValueRule >> TokenRule >> TokenRule)[plainValueFirst];

BOOST_SPIRIT_DEFINE(TokenRule, DateTimeStringRule, DateTimeRule, BooleanRule, QuotedStringRule, ValueRule, UuidRule,
                    ComputerUuidFilterRule, DetectionTypeFilterRule, AuditFilterRule, DetectionsFilterRule,
                    IncidentsFilterRule, ExpressionRule, DisjunctionRule, DisjunctionListRule, ConjunctionRule,
                    ConjunctionListRule, FilterRule, BasicFilterRule)

// Deep nesting would recurse the parser off the stack; count it first, outside quoted strings.
bool nestingWithinLimit(std::string_view text)
{
    int depth = 0;
    bool quoted = false;
    for (char c : text)
    {
        // A simple toggle is enough because the grammar has no escaped quotes. A depth equal to
        // the limit still passes.
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == '(' && ++depth > maxFilterNesting)
            return false;
        else if (!quoted && c == ')')
            --depth;
    }
    return true;
}

std::unique_ptr<Filter> parseWith(std::string_view text, ParseState state)
{
    // Has to run before phrase_parse, whose recursion it bounds.
    if (!nestingWithinLimit(text))
        throw FilterSyntaxError("parentheses nested too deeply");

    auto first = text.begin();
    const auto last = text.end();
    FilterPtr result;
    // Passed by reference so that a refusal written by an action can be read here after the parse.
    const auto parser = x3::with<ParseStateTag>(std::ref(state))[ExpressionRule];
    const bool parsed = x3::phrase_parse(first, last, parser, x3::ascii::space, result);
    // Success alone may mean that only a prefix was read, so the end must be reached as well.
    if (parsed && first == last && result)
        return result;
    // A refusal says more than an offset. With a bad field after AND, the first comparison parses
    // and the list stops before AND, yet the caller learns the field's name.
    if (!state.refusal.empty())
        throw FilterSyntaxError(state.refusal, state.refusedField);
    // The offset marks where unread text begins, which may lie before the actual mistake, as the
    // parser steps back to the end of the last operand that fitted.
    throw FilterSyntaxError("cannot parse at offset " + std::to_string(first - text.begin()));
}

}  // namespace

std::span<const std::string_view> auditFilterFields()
{
    // The span points at a constant of this file and stays valid for the whole run.
    return auditFields;
}

std::span<const std::string_view> detectionsFilterFields()
{
    return detectionsFields;
}

std::span<const std::string_view> incidentsFilterFields()
{
    return incidentsFields;
}

std::unique_ptr<Filter> parseAuditFilter(std::string_view text)
{
    return parseWith(text, ParseState{FilterKind::Audit, auditFields, nullptr, {}, {}});
}

std::unique_ptr<Filter> parseDetectionsFilter(std::string_view text, const ComputerIdLookup& computerIdOf)
{
    // The lookup's address is used only until parseWith returns, so a temporary argument is fine.
    return parseWith(text, ParseState{FilterKind::Detections, detectionsFields, &computerIdOf, {}, {}});
}

std::unique_ptr<Filter> parseDetectionsFilter(std::string_view text, const ComputerIdLookup& computerIdOf,
                                              std::span<const std::string_view> plainFields)
{
    // The caller's list replaces the built-in one for plain comparisons only; the keywords of the
    // detections table work whether or not they are listed.
    return parseWith(text, ParseState{FilterKind::Detections, plainFields, &computerIdOf, {}, {}});
}

std::unique_ptr<Filter> parseIncidentsFilter(std::string_view text)
{
    return parseWith(text, ParseState{FilterKind::Incidents, incidentsFields, nullptr, {}, {}});
}

std::unique_ptr<Filter> parseIncidentsFilter(std::string_view text, std::span<const std::string_view> plainFields)
{
    return parseWith(text, ParseState{FilterKind::Incidents, plainFields, nullptr, {}, {}});
}

std::unique_ptr<Filter> parseGenericFilter(std::string_view text, std::span<const std::string_view> fields)
{
    // With no keyword table, columns keep their written names and enumeration names are not
    // translated; values must be booleans, dates, integers or quoted strings.
    return parseWith(text, ParseState{FilterKind::NoSpecific, fields, nullptr, {}, {}});
}

}  // namespace filter_parsers
