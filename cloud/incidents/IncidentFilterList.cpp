/*
 * Turns the console's typed filter values into the wire filters that go into an incident list
 * request. The public adds pick the schema field and hand over to a shared helper per value kind,
 * which drops Noop, converts the operator and appends the finished filter to the list. Author,
 * status, tags and tenant have rules of their own and decide in their own methods. The filters
 * accumulate in call order, and the virtual user has to be set before an author filter is added,
 * because it is consulted at that moment.
 */
#include "cloud/incidents/IncidentFilterList.h"

#include <stdexcept>

#include "cloud/incidents/IncidentWireMapping.h"
#include "common/utils/UuidText.h"

namespace kelvo_incidents
{

FilterOperator toIntegerOperator(IntegerOperator op)
{
    switch (op)
    {
    case IntegerOperator::EQ:
        return wire::IncidentFilter::OP_EQ;
    case IntegerOperator::NE:
        return wire::IncidentFilter::OP_NEQ;
    case IntegerOperator::GE:
        return wire::IncidentFilter::OP_GEQ;
    case IntegerOperator::LE:
        return wire::IncidentFilter::OP_LEQ;
    case IntegerOperator::Noop:
        throw std::logic_error("Failed Noop integer operator conversion");
    }
    // Reached when the value was cast from a number outside the enumeration; the switch covers the
    // declared ones.
    throw std::logic_error("Failed unknown integer operator conversion");
}

FilterOperator toStringOperator(StringOperator op)
{
    switch (op)
    {
    case StringOperator::LIKE:
        // LIKE becomes a substring match, and the text goes out without any wildcard signs being
        // added here.
        return wire::IncidentFilter::OP_HAS_SUBSTRING;
    case StringOperator::NOTLIKE:
        return wire::IncidentFilter::OP_NOT_HAS_SUBSTRING;
    case StringOperator::EQ:
        return wire::IncidentFilter::OP_EQ;
    case StringOperator::NE:
        return wire::IncidentFilter::OP_NEQ;
    case StringOperator::Noop:
        throw std::logic_error("Failed Noop string operator conversion");
    }
    throw std::logic_error("Failed unknown string operator conversion");
}

void IncidentFilterList::addText(wire::IncidentFields field, StringOperator op, std::string text)
{
    // Noop has to leave here, because toStringOperator throws for it.
    if (op == StringOperator::Noop)
        return;
    // The filter is complete before it is appended, so a throwing conversion leaves the list as it
    // was.
    filters.push_back(textFilter(field, toStringOperator(op), {std::move(text)}));
}

void IncidentFilterList::addNumber(wire::IncidentFields field, IntegerOperator op, std::int32_t value)
{
    if (op == IntegerOperator::Noop)
        return;
    filters.push_back(numberFilter(field, toIntegerOperator(op), {value}));
}

void IncidentFilterList::addTime(wire::IncidentFields field, IntegerOperator op, std::int64_t ticks)
{
    if (op == IntegerOperator::Noop)
        return;
    // timeFilter keeps whole seconds only, so the fraction of a second in the ticks is lost.
    filters.push_back(timeFilter(field, toIntegerOperator(op), ticks));
}

void IncidentFilterList::addNameFilter(StringOperator op, std::string text)
{
    addText(wire::INCIDENT_FIELD_NAME, op, std::move(text));
}

void IncidentFilterList::addAssigneeFilter(StringOperator op, std::string text)
{
    addText(wire::INCIDENT_FIELD_ASSIGNEE, op, std::move(text));
}

void IncidentFilterList::addAuthorFilter(StringOperator op, std::string text)
{
    // LIKE, NOTLIKE and Noop leave before the text is parsed, so with them a text that is no UUID
    // does not throw.
    if (op != StringOperator::EQ && op != StringOperator::NE)
        return;
    // Parsed even when there is no virtual user, so that malformed text is refused before anything
    // is appended.
    const boost::uuids::uuid author = utils::parseUuid(text);
    // A group without members is not expanded: the filter then names the group's own UUID like an
    // ordinary user.
    if (virtualUser != nullptr && author == virtualUser->uuid && !virtualUser->memberUuids.empty())
    {
        std::vector<std::string> members;
        members.reserve(virtualUser->memberUuids.size());
        for (const boost::uuids::uuid& member : virtualUser->memberUuids)
            members.push_back(utils::toUuidString(member));
        // With EQ, a group of three members gives one OP_IN filter holding three UUID texts, not
        // three filters.
        filters.push_back(
            textFilter(wire::INCIDENT_FIELD_AUTHOR,
                       op == StringOperator::EQ ? wire::IncidentFilter::OP_IN : wire::IncidentFilter::OP_NEQ, members));
        return;
    }
    filters.push_back(textFilter(wire::INCIDENT_FIELD_AUTHOR, toStringOperator(op), {std::move(text)}));
}

void IncidentFilterList::addDevicesCountFilter(IntegerOperator op, std::int32_t count)
{
    addNumber(wire::INCIDENT_FIELD_DEVICES_COUNT, op, count);
}

void IncidentFilterList::addIndicatorsCountFilter(IntegerOperator op, std::int32_t count)
{
    addNumber(wire::INCIDENT_FIELD_INDICATORS_COUNT, op, count);
}

void IncidentFilterList::addStatusFilter(IntegerOperator op, int status)
{
    if (op == IntegerOperator::NE)
        return;
    // The value sent is the schema's enum number, not the console's code: code 4 goes out as the
    // number of INCIDENT_STATUS_CLOSED. A code not listed below keeps the unspecified status and
    // is still sent.
    wire::IncidentStatus mapped = wire::INCIDENT_STATUS_UNSPECIFIED;
    switch (status)
    {
    case 0:
        mapped = wire::INCIDENT_STATUS_NEW;
        break;
    case 1:
        mapped = wire::INCIDENT_STATUS_IN_PROGRESS;
        break;
    case 4:
        mapped = wire::INCIDENT_STATUS_CLOSED;
        break;
    case 7:
        mapped = wire::INCIDENT_STATUS_WAITING_FOR_INPUT;
        break;
    default:
        break;
    }
    addNumber(wire::INCIDENT_FIELD_STATUS, op, static_cast<std::int32_t>(mapped));
}

void IncidentFilterList::addTimeCreatedFilter(IntegerOperator op, std::int64_t ticks)
{
    addTime(wire::INCIDENT_FIELD_TIME_CREATED, op, ticks);
}

void IncidentFilterList::addLastUpdatedFilter(IntegerOperator op, std::int64_t ticks)
{
    addTime(wire::INCIDENT_FIELD_LAST_UPDATED, op, ticks);
}

void IncidentFilterList::addTagsFilter(const std::vector<std::string>& tags)
{
    // All tags are values of one filter. An empty list also appends a filter, one without values.
    filters.push_back(textFilter(wire::INCIDENT_FIELD_TAGS, wire::IncidentFilter::OP_IN, tags));
}

void IncidentFilterList::addTenantFilter(const boost::uuids::uuid& tenant)
{
    if (tenant.is_nil())
        return;
    filters.push_back(
        textFilter(wire::INCIDENT_FIELD_TENANT_ID, wire::IncidentFilter::OP_EQ, {utils::toUuidString(tenant)}));
}

void IncidentFilterList::addExactTenantFilter(const boost::uuids::uuid& tenant)
{
    // There is no nil check as in addTenantFilter: the nil tenant is sent as its UUID text, and
    // under a separate field.
    filters.push_back(
        textFilter(wire::INCIDENT_FIELD_TENANT_ID_EXACT, wire::IncidentFilter::OP_EQ, {utils::toUuidString(tenant)}));
}

IncidentFilterList defaultIncidentFilters()
{
    // The virtual user is still null in the returned list; the caller sets it before adding an
    // author filter.
    IncidentFilterList list;
    list.filters.push_back(flagFilter(wire::INCIDENT_FIELD_SHOW_IN_VQC, true));
    return list;
}

}  // namespace kelvo_incidents
