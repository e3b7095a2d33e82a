#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include <boost/uuid/uuid.hpp>

namespace ah
{

// One action-history row as the audit export reads it, in the order the export batch delivers its columns.
struct ActionHistoryView
{
    std::int64_t objectId = 0;   // for settings: the settings section number
    std::int64_t secondId = -1;  // remediation operation, or the new state of a task
    std::int32_t objectType = 0;
    std::int32_t operation = 0;
    std::int32_t status = 0;  // 0 success, 1 forbidden, 2 failure
    std::string objectName;
    std::tm occurred{};
    boost::uuids::uuid userUuid{};  // all zero for the server's own actions
    std::int64_t id = 0;            // the export position counts in these
    std::int32_t originCode = 0;    // non-zero rows only move the export position
    std::optional<std::string> note;
    std::string secondaryName;
    bool exportToSyslog = false;
    std::string userName;
};

}  // namespace ah
