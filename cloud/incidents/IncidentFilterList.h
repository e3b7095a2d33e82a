#pragma once

// The filters of a selection of cloud incidents, built from the console's typed filter values. Included by the
// sources that build incident service requests only: it pulls in the generated schema headers.

#include <cstdint>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "Microservices/IncidentManagement/incidents_api.pb.h"

namespace kelvo_incidents
{

// The console's operator of an integer or time filter ("EQ", "NE", "GE", "LE").
enum class IntegerOperator
{
    Noop = 0,
    EQ = 1,
    NE = 2,
    GE = 3,
    LE = 4
};

// The console's operator of a string filter ("LIKE", "NOTLIKE", "EQ", "NE").
enum class StringOperator
{
    Noop = 0,
    LIKE = 1,
    NOTLIKE = 2,
    EQ = 3,
    NE = 4
};

// A user that stands for a group of users: an author filter naming it selects its members.
struct VirtualUserGroup
{
    boost::uuids::uuid uuid{};
    std::vector<boost::uuids::uuid> memberUuids;
};

using FilterOperator = Taliso::Common::Microservices::IncidentManagement::IncidentFilter::FilterOperator;

// Throw std::logic_error for Noop and for a code outside the enumeration.
FilterOperator toIntegerOperator(IntegerOperator op);
FilterOperator toStringOperator(StringOperator op);

// Each add appends one complete filter, or nothing when its operator asks for none. A throwing add appends
// nothing and keeps the filters before it.
class IncidentFilterList
{
public:
    std::vector<Taliso::Common::Microservices::IncidentManagement::IncidentFilter> filters;
    // Read by addAuthorFilter only; owned by the application.
    const VirtualUserGroup* virtualUser = nullptr;

    void addNameFilter(StringOperator op, std::string text);
    void addAssigneeFilter(StringOperator op, std::string text);
    // EQ and NE only. Throws std::runtime_error when the text is no UUID.
    void addAuthorFilter(StringOperator op, std::string text);
    void addDevicesCountFilter(IntegerOperator op, std::int32_t count);
    void addIndicatorsCountFilter(IntegerOperator op, std::int32_t count);
    // The console's status code; NE is not forwarded, so the list then does not restrict the status.
    void addStatusFilter(IntegerOperator op, int status);
    void addTimeCreatedFilter(IntegerOperator op, std::int64_t ticks);
    void addLastUpdatedFilter(IntegerOperator op, std::int64_t ticks);
    void addTagsFilter(const std::vector<std::string>& tags);
    // Nothing for the nil tenant.
    void addTenantFilter(const boost::uuids::uuid& tenant);
    void addExactTenantFilter(const boost::uuids::uuid& tenant);

private:
    void addText(Taliso::Common::Microservices::IncidentManagement::IncidentFields field, StringOperator op,
                 std::string text);
    void addNumber(Taliso::Common::Microservices::IncidentManagement::IncidentFields field, IntegerOperator op,
                   std::int32_t value);
    void addTime(Taliso::Common::Microservices::IncidentManagement::IncidentFields field, IntegerOperator op,
                 std::int64_t ticks);
};

// A list that holds the one filter every selection starts with: incidents shown in the console.
IncidentFilterList defaultIncidentFilters();

}  // namespace kelvo_incidents
