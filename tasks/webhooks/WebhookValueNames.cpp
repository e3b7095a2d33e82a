#include "tasks/webhooks/WebhookValueNames.h"

#include <limits>

#include "common/vocabulary/NameTable.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "common/vocabulary/incidents/IncidentVocabulary.h"

namespace webhooks
{
namespace
{

// Receivers are also told of deleted incidents, which the incident vocabulary has no status for.
inline constexpr auto incidentStatusNames = vocabulary::makeNameTable<std::int32_t>({
    {0, "Open"},
    {1, "InProgress"},
    {4, "Closed"},
    {5, "Deleted"},
    {7, "WaitingForInput"},
});

inline constexpr auto severityNames = vocabulary::makeNameTable<std::int32_t>({
    {0, "Low"},
    {1, "Medium"},
    {2, "High"},
});

// A number outside 32 bits is in no table; casting it first would let it alias a row.
template <typename E, typename Table>
std::optional<std::string_view> lookUp(const Table& table, std::int64_t value)
{
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return table.nameOf(static_cast<E>(static_cast<std::int32_t>(value)));
}

}  // namespace

std::optional<std::string_view> actionName(std::int64_t operation)
{
    return lookUp<ah::ActionHistoryOperation>(ah::actionHistoryOperationNames, operation);
}

std::optional<std::string_view> objectTypeName(std::int64_t objectType)
{
    return lookUp<ah::DatabaseObjectType>(ah::databaseObjectTypeNames, objectType);
}

std::optional<std::string_view> incidentStatusName(std::int64_t status)
{
    return lookUp<std::int32_t>(incidentStatusNames, status);
}

std::optional<std::string_view> statusReasonName(std::int64_t reason)
{
    return lookUp<incidents::IncidentStatusReason>(incidents::incidentStatusReasonNames, reason);
}

std::optional<std::string_view> severityName(std::int64_t severity)
{
    return lookUp<std::int32_t>(severityNames, severity);
}

}  // namespace webhooks
