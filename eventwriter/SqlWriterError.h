#pragma once

#include <string>

#include "common/errors/DomainError.h"

namespace eventwriter
{

// What the event store writer finds inconsistent in its own data (an insert that yields no id, a text
// too long for its column). Never retried: it ends the save step and the write batch. Its text is the
// message followed by " at " and the call stack of the place that raised it.
class SqlWriterError : public utils::DomainError
{
public:
    explicit SqlWriterError(const std::string& message) : utils::DomainError(utils::ErrorCode::Internal, message) {}
};

// Throws a SqlWriterError whose text is "<message> at <stack> ".
[[noreturn]] void throwSqlWriterError(const std::string& message);

}  // namespace eventwriter
