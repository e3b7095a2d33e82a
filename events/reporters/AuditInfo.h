#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include <boost/uuid/uuid.hpp>

namespace audit_log
{

// One audit entry as the audit export reads it.
struct AuditInfo
{
    std::int32_t action = 0;                                      // index into the audit action names; 0 "Unknown"
    std::int32_t result = 0;                                      // 0 Success, 1 Forbidden, 2 Failure
    std::vector<std::pair<std::string, std::string>> parameters;  // name, value (UTF-8), in order
    std::tm time{};                                               // broken-down local time
    boost::uuids::uuid userUuid{};
    bool exportToSyslog = false;  // only such entries go to the remote syslog server
    std::int64_t id = 0;          // the action-history row; export positions are these ids
    std::string userName;         // UTF-8
};

}  // namespace audit_log
