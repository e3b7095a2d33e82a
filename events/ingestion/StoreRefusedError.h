#pragma once

#include <string>

#include "common/errors/DomainError.h"

namespace events
{

// The event store refused a cycle's rows for a reason that trying again does not change (a statement the
// database rejects, data it will not take). The cycle's bundles are kept aside, not archived: an operator
// can put them back once the cause is mended. Its text is the database's error, never the bundle's content.
class StoreRefusedError : public utils::DomainError
{
public:
    explicit StoreRefusedError(const std::string& message) : utils::DomainError(utils::ErrorCode::Internal, message) {}
};

}  // namespace events
