#pragma once

#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace ah
{

// One audit record: who did what to which object, and with what result. The numbers are those of
// DatabaseObjectType, ah::ActionHistoryOperation and ah::ActionHistoryStatus.
struct ActionHistoryRecord
{
    std::int64_t objectId = 0;
    std::int64_t secondId = -1;  // e.g. the comment of a comment operation; -1 when there is none
    std::int32_t objectType = 0;
    std::int32_t operation = 0;
    std::int32_t status = 0;
    std::optional<boost::uuids::uuid> userUuid;  // none for the server's own actions
    std::optional<std::string> note;             // UTF-8

    ActionHistoryRecord() = default;

    ActionHistoryRecord(std::int64_t objectId, std::int64_t secondId, std::int32_t objectType, std::int32_t operation,
                        std::int32_t status, std::optional<boost::uuids::uuid> userUuid,
                        std::optional<std::string> note)
        : objectId(objectId),
          secondId(secondId),
          objectType(objectType),
          operation(operation),
          status(status),
          userUuid(std::move(userUuid)),
          note(std::move(note))
    {
    }

    ActionHistoryRecord(std::int64_t objectId, std::int32_t objectType, std::int32_t operation, std::int32_t status,
                        std::optional<boost::uuids::uuid> userUuid, std::optional<std::string> note)
        : ActionHistoryRecord(objectId, -1, objectType, operation, status, std::move(userUuid), std::move(note))
    {
    }
};

}  // namespace ah
