/*
 * Translates the console's JSON filter tree into the filter list of the cloud incident service.
 * buildIncidentFilters creates one FilterTreeReader, which starts from the default filters,
 * follows "AND" arrays down to the leaves and gives the finished list away through take. For a
 * leaf, the free read functions reduce a column's object to an operator and a value, with Noop for
 * nothing usable. The reader's own methods then map the console's codes to the service's and
 * append to the shared m_list, so the filters come out in tree order.
 */
#include "web/handlers/CloudIncidentFilters.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "cloud/incidents/IncidentWireMapping.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/utils/DateTimeText.h"
#include "common/utils/ProtoTimestamp.h"
#include "common/utils/RelativePeriod.h"
#include "common/utils/UuidText.h"
#include "db/groups/IGroupsManager.h"
#include "db/groups/INode.h"
#include "web/access/VirtualUsersManager.h"
#include "web/handlers/RequestJsonBody.h"

namespace web
{

namespace cloud_incident_filters_detail
{

namespace wire = Taliso::Common::Microservices::IncidentManagement;
using kelvo_incidents::IntegerOperator;
using kelvo_incidents::StringOperator;

// Noop means that the column held no usable comparison, and value then says nothing.
struct IntComparison
{
    IntegerOperator op = IntegerOperator::Noop;
    std::int32_t value = 0;
};

struct StringComparison
{
    StringOperator op = StringOperator::Noop;
    std::string value;
};

struct TimeComparison
{
    IntegerOperator op = IntegerOperator::Noop;
    // Counted as in utils::TimePoint, for relative and absolute times alike.
    std::int64_t ticks = 0;
};

// False for null too, so that a missing member and one of another kind are skipped in the same
// way.
bool isInteger(const utils::JsonValuePtr& value)
{
    return value && (value->kind() == utils::JsonValue::Int || value->kind() == utils::JsonValue::UInt);
}

// A console number held as the service's 32-bit value: out of range saturates rather than wrapping.
std::int32_t toInt32(const utils::JsonValuePtr& value)
{
    if (value->kind() == utils::JsonValue::UInt)
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value->asInt(), std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// The order of the table is the order of preference, and just one comparison is taken: {"EQ": 1,
// "GE": 2} gives EQ 1. A key whose value is no integer is passed over, so {"EQ": "x", "GE": 2}
// gives GE 2.
IntComparison readIntComparison(const utils::JsonValuePtr& column)
{
    const std::pair<const char*, IntegerOperator> keys[] = {{"EQ", IntegerOperator::EQ},
                                                            {"NE", IntegerOperator::NE},
                                                            {"GE", IntegerOperator::GE},
                                                            {"LE", IntegerOperator::LE}};
    for (const auto& [key, op] : keys)
        if (const utils::JsonValuePtr value = jsonMember(column, key); isInteger(value))
            return {op, toInt32(value)};
    return {};
}

// Works like readIntComparison for text: the first key in table order that holds a string wins, so
// "LIKE" goes before "EQ" when a column has both.
StringComparison readStringComparison(const utils::JsonValuePtr& column)
{
    const std::pair<const char*, StringOperator> keys[] = {{"LIKE", StringOperator::LIKE},
                                                           {"NOTLIKE", StringOperator::NOTLIKE},
                                                           {"EQ", StringOperator::EQ},
                                                           {"NE", StringOperator::NE}};
    for (const auto& [key, op] : keys)
        if (const utils::JsonValuePtr value = jsonMember(column, key); value && value->isString())
            return {op, value->asString()};
    return {};
}

// A relative time counts back from now: "GE 7d" and "LE 7d" mean the reverse of the same text as a moment.
// A date and time is read as the server's local time.
TimeComparison parseFilterTime(const std::string& text, IntegerOperator op, utils::TimePoint now)
{
    // An age of at most seven days is a moment no earlier than the period's start. "LE" with "7d"
    // therefore comes back as GE, and "GE" with "7d" as LE.
    if (const auto relative = utils::relativePeriodStart(text, now, op == IntegerOperator::LE))
        return {op == IntegerOperator::LE ? IntegerOperator::GE : IntegerOperator::LE,
                relative->time_since_epoch().count()};
    std::tm broken{};
    // Two forms of date and time are tried, one for each value of the last argument, and the first
    // that parses is used.
    if (utils::parseDateTime(text, broken, false) || utils::parseDateTime(text, broken, true))
    {
        // The parsed text does not say whether daylight saving applies. A negative value is the C
        // library's way of having that worked out from the date, where a fixed 0 would read summer
        // times as standard time.
        broken.tm_isdst = -1;
        // Only the whole seconds of the stamp are carried over. When no stamp can be made, control
        // falls through to the same exception as for unreadable text.
        if (const auto stamp = utils::toProtoTimestamp(broken))
            return {op, stamp->seconds() * utils::kTicksPerSecond};
    }
    throw std::invalid_argument("Invalid timestamp format");
}

// Knows "GE" and "LE" only, and takes "GE" when a column has both. A value that is no string
// counts as missing, but a string that cannot be read as a time makes parseFilterTime throw, which
// ends the whole translation.
TimeComparison readTimeComparison(const utils::JsonValuePtr& column, utils::TimePoint now)
{
    if (const utils::JsonValuePtr value = jsonMember(column, "GE"); value && value->isString())
        return parseFilterTime(value->asString(), IntegerOperator::GE, now);
    if (const utils::JsonValuePtr value = jsonMember(column, "LE"); value && value->isString())
        return parseFilterTime(value->asString(), IntegerOperator::LE, now);
    return {};
}

// Gives the shared mapping the plain function signature that equalAlternatives takes as convert.
int serviceSeverity(std::int32_t local)
{
    return kelvo_incidents::toWireSeverity(local);
}

int serviceStatus(std::int32_t local)
{
    switch (local)
    {
    case 0:
        return wire::INCIDENT_STATUS_NEW;
    case 1:
        return wire::INCIDENT_STATUS_IN_PROGRESS;
    case 4:
        return wire::INCIDENT_STATUS_CLOSED;
    case 7:
        return wire::INCIDENT_STATUS_WAITING_FOR_INPUT;
    // Codes without a counterpart, 2 for example, still yield a value, so the caller sends a
    // filter for the unspecified status.
    default:
        return wire::INCIDENT_STATUS_UNSPECIFIED;
    }
}

int serviceStatusReason(std::int32_t local)
{
    switch (local)
    {
    case 2:
        return wire::INCIDENT_EXTENDED_STATUS_CLOSED_FALSE_POS;
    case 3:
        return wire::INCIDENT_EXTENDED_STATUS_CLOSED_RESOLVED;
    case 4:
        return wire::INCIDENT_EXTENDED_STATUS_CLOSED_SUSPICIOUS;
    // Reason 0 arrives here, and so does any code not listed above.
    default:
        return wire::INCIDENT_EXTENDED_STATUS_CLOSED_CANCELLED;
    }
}

// The values of a leaf's "OR" array whose column compares with "EQ".
std::vector<std::int32_t> equalAlternatives(const utils::JsonValuePtr& leaf, const char* column,
                                            int (*convert)(std::int32_t))
{
    // For "severity", [{"severity": {"EQ": 1}}, {"severity": {"GE": 2}}] yields just the converted
    // 1: elements with another comparison or another column are skipped. An empty result tells the
    // caller to add no filter, as does an "OR" that is missing or no array.
    std::vector<std::int32_t> values;
    const utils::JsonValuePtr alternatives = jsonMember(leaf, "OR");
    if (!alternatives || !alternatives->isArray())
        return values;
    for (const utils::JsonValuePtr& element : alternatives->asArray().elements())
    {
        const IntComparison comparison = readIntComparison(jsonMember(element, column));
        if (comparison.op == IntegerOperator::EQ)
            values.push_back(convert(comparison.value));
    }
    return values;
}

wire::IncidentFilter::FilterOperator serviceOperator(IntegerOperator op)
{
    return kelvo_incidents::toIntegerOperator(op);
}

// Collects the filters of one tree. Used in the order construct, visit as often as needed, then
// take once, because take moves the list out.
class FilterTreeReader
{
public:
    FilterTreeReader(groups::IGroupsManager& groups, const VirtualUsersManager* virtualUsers, utils::TimePoint now)
        : m_groups(groups), m_now(now)
    {
        m_list = kelvo_incidents::defaultIncidentFilters();
        // The virtual user is set up before the first visit, because only the add methods called
        // during the visits can make use of it. Without members the list's pointer is left as it
        // was.
        if (virtualUsers && !virtualUsers->members().empty())
        {
            m_virtualUser.uuid = virtualUsers->virtualUser().uuid;
            m_virtualUser.memberUuids.assign(virtualUsers->members().begin(), virtualUsers->members().end());
            // The list points into this reader. A copy of the reader would still point to the
            // original's member, so keep a reader where it was made.
            m_list.virtualUser = &m_virtualUser;
        }
    }

    void visit(const utils::JsonValuePtr& node)
    {
        if (!node || !node->isObject())
            return;
        // A node with an "AND" array is purely a branch: columns beside the array are not read. An
        // "AND" that is no array leaves the node to be read as a leaf.
        if (const utils::JsonValuePtr branch = jsonMember(node, "AND"); branch && branch->isArray())
        {
            for (const utils::JsonValuePtr& element : branch->asArray().elements())
                visit(element);
            return;
        }
        readLeaf(node);
    }

    kelvo_incidents::IncidentFilterList take()
    {
        // The group lives in this reader and ends with it, so the pointer is cleared before the
        // list goes to a caller who keeps it longer.
        m_list.virtualUser = nullptr;
        return std::move(m_list);
    }

private:
    // Columns must be objects that hold their comparisons: {"severity": {"EQ": 2}} is found, while
    // {"severity": 2} gives null like a missing column.
    static utils::JsonValuePtr column(const utils::JsonValuePtr& leaf, const char* name)
    {
        const utils::JsonValuePtr value = jsonMember(leaf, name);
        return value && value->isObject() ? value : nullptr;
    }

    // The columns are looked up independently, so one leaf can add several filters, in the order
    // of the calls here. For most columns the operator is handed on even when it is Noop; that
    // case is not sorted out at this level.
    void readLeaf(const utils::JsonValuePtr& leaf)
    {
        if (const auto computers = column(leaf, "computers"))
        {
            const IntComparison c = readIntComparison(computers);
            m_list.addDevicesCountFilter(c.op, c.value);
        }
        if (const auto detections = column(leaf, "detections"))
        {
            const IntComparison c = readIntComparison(detections);
            m_list.addIndicatorsCountFilter(c.op, c.value);
        }
        if (const auto name = column(leaf, "name"))
        {
            StringComparison c = readStringComparison(name);
            m_list.addNameFilter(c.op, std::move(c.value));
        }
        if (const auto assignee = column(leaf, "assigneeUuid"))
        {
            StringComparison c = readStringComparison(assignee);
            m_list.addAssigneeFilter(c.op, std::move(c.value));
        }
        if (const auto author = column(leaf, "authorUuid"))
        {
            StringComparison c = readStringComparison(author);
            // An author that is no UUID names nobody the service knows: it selects nothing, so it is dropped
            // like any other value of the wrong form.
            if ((c.op == StringOperator::EQ || c.op == StringOperator::NE) && utils::tryParseUuid(c.value, true))
                m_list.addAuthorFilter(c.op, std::move(c.value));
        }
        readTags(leaf);
        if (const auto created = column(leaf, "createTime"))
        {
            const TimeComparison c = readTimeComparison(created, m_now);
            m_list.addTimeCreatedFilter(c.op, c.ticks);
        }
        if (const auto updated = column(leaf, "lastUpdate"))
        {
            const TimeComparison c = readTimeComparison(updated, m_now);
            m_list.addLastUpdatedFilter(c.op, c.ticks);
        }
        readSeverity(leaf);
        readStatus(leaf);
        readStatusReason(leaf);
        readAccessGroup(leaf);
    }

    // A "tagName" directly in the leaf wins, and "OR" is then not looked at. Otherwise the tags of
    // all "OR" elements go into one filter rather than one filter each, as separate filters would
    // no longer express alternatives. Only the text of the comparison is used, not its operator.
    void readTags(const utils::JsonValuePtr& leaf)
    {
        if (const auto tag = column(leaf, "tagName"))
        {
            m_list.addTagsFilter({readStringComparison(tag).value});
            return;
        }
        const utils::JsonValuePtr alternatives = jsonMember(leaf, "OR");
        if (!alternatives || !alternatives->isArray())
            return;
        std::vector<std::string> tags;
        for (const utils::JsonValuePtr& element : alternatives->asArray().elements())
            if (const auto tag = column(element, "tagName"))
                tags.push_back(readStringComparison(tag).value);
        if (!tags.empty())
            m_list.addTagsFilter(tags);
    }

    // Handles the two forms a severity choice can take: one comparison in the leaf itself, or an
    // "OR" array of equalities, which becomes a single OP_IN filter. The direct form wins. A
    // missing column goes through readIntComparison as null and comes back as Noop, which leads on
    // to the "OR" form.
    void readSeverity(const utils::JsonValuePtr& leaf)
    {
        if (const IntComparison c = readIntComparison(column(leaf, "severity")); c.op != IntegerOperator::Noop)
        {
            m_list.filters.push_back(kelvo_incidents::numberFilter(wire::INCIDENT_FIELD_SEVERITY, serviceOperator(c.op),
                                                                   {serviceSeverity(c.value)}));
            return;
        }
        if (const auto values = equalAlternatives(leaf, "severity", serviceSeverity); !values.empty())
            m_list.filters.push_back(
                kelvo_incidents::numberFilter(wire::INCIDENT_FIELD_SEVERITY, wire::IncidentFilter::OP_IN, values));
    }

    void readStatus(const utils::JsonValuePtr& leaf)
    {
        if (const IntComparison c = readIntComparison(column(leaf, "status")); c.op != IntegerOperator::Noop)
        {
            // A status other than one is not forwarded: the list then does not restrict the status.
            if (c.op != IntegerOperator::NE)
                m_list.filters.push_back(kelvo_incidents::numberFilter(
                    wire::INCIDENT_FIELD_STATUS, serviceOperator(c.op), {serviceStatus(c.value)}));
            // Reached for NE as well, so a status comparison that is not forwarded does not fall
            // back to the "OR" array either.
            return;
        }
        if (const auto values = equalAlternatives(leaf, "status", serviceStatus); !values.empty())
            m_list.filters.push_back(
                kelvo_incidents::numberFilter(wire::INCIDENT_FIELD_STATUS, wire::IncidentFilter::OP_IN, values));
    }

    // Unlike severity and status, this column has no "OR" form here.
    void readStatusReason(const utils::JsonValuePtr& leaf)
    {
        const IntComparison c = readIntComparison(column(leaf, "statusReason"));
        if (c.op == IntegerOperator::Noop)
            return;
        if (c.op == IntegerOperator::NE)
        {
            // "Not equal" is sent as a list of the remaining reasons. NE 3 becomes OP_IN with the
            // service's values for 0, 2 and 4; a code outside the four removes none and lists them
            // all. A new reason has to be added both here and in serviceStatusReason.
            std::vector<std::int32_t> others;
            for (const std::int32_t reason : {0, 2, 3, 4})
                if (reason != c.value)
                    others.push_back(serviceStatusReason(reason));
            m_list.filters.push_back(kelvo_incidents::numberFilter(wire::INCIDENT_FIELD_EXTENDED_STATUS,
                                                                   wire::IncidentFilter::OP_IN, others));
            return;
        }
        m_list.filters.push_back(kelvo_incidents::numberFilter(wire::INCIDENT_FIELD_EXTENDED_STATUS,
                                                               serviceOperator(c.op), {serviceStatusReason(c.value)}));
    }

    // Replaces the access group by the tenant UUID of its company group, as the filter added is
    // one by tenant. Comparisons other than EQ, unknown ids and groups without a company group add
    // nothing.
    void readAccessGroup(const utils::JsonValuePtr& leaf)
    {
        const IntComparison c = readIntComparison(column(leaf, "accessGroupId"));
        if (c.op != IntegerOperator::EQ)
            return;
        const groups::INodePtr group = m_groups.findById(c.value);
        const groups::INodePtr tenant = group ? group->getCompanyGroup() : nullptr;
        if (tenant)
            m_list.addTenantFilter(tenant->getTenantUuid().uuid());
    }

    groups::IGroupsManager& m_groups;
    utils::TimePoint m_now;
    // Pointed to by m_list while the tree is read; see the constructor and take.
    kelvo_incidents::VirtualUserGroup m_virtualUser;
    kelvo_incidents::IncidentFilterList m_list;
};

}  // namespace cloud_incident_filters_detail

kelvo_incidents::IncidentFilterList buildIncidentFilters(const utils::JsonValuePtr& body,
                                                         groups::IGroupsManager& groups,
                                                         const VirtualUsersManager* virtualUsers, utils::TimePoint now)
{
    namespace detail = cloud_incident_filters_detail;
    // All relative times of the tree count from this one now, so that two bounds in the same
    // filter agree with each other.
    detail::FilterTreeReader reader(groups, virtualUsers, now);
    // Either member may be missing: the tree is then null and the default filters are returned
    // alone.
    const utils::JsonValuePtr tree = jsonMember(jsonMember(body, "localFilters"), "filterTree");
    if (tree && tree->isObject())
    {
        const utils::JsonValuePtr all = jsonMember(tree, "AND");
        if (all && all->isArray())
            for (const utils::JsonValuePtr& element : all->asArray().elements())
                reader.visit(element);
        else
            reader.visit(tree);
    }
    return reader.take();
}

}  // namespace web
