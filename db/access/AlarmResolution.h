#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <boost/uuid/uuid.hpp>

namespace dbc
{
class SqlBulkSerializer;
}

namespace da
{

// One alarm to mark resolved or unresolved, and why (5: resolved by a rule's action).
struct AlarmResolutionInfo
{
    std::int32_t alarmId = 0;
    bool resolved = false;
    std::int32_t code = 0;
    std::optional<boost::uuids::uuid> uuid;
};

// The rows of the temporary table "tmp_alarms_to_resolve": per alarm its id (4 bytes, no length prefix),
// the resolved flag and the code (1 byte each, with a length prefix). The UUID is not part of the row.
// The writer always reports success.
std::function<bool(dbc::SqlBulkSerializer*)> makeAlarmResolutionRowWriter(std::vector<AlarmResolutionInfo> alarms);

}  // namespace da
