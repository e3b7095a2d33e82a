#pragma once

#include <functional>
#include <optional>

#include <boost/uuid/uuid.hpp>

namespace da
{

// Who an audited operation records as its actor, and whom it tells once its records are stored. An
// operation given no actor writes no audit record (the server's own unattended work).
struct AuditActor
{
    std::optional<boost::uuids::uuid> user;
    std::function<void()> markWritten;
};

}  // namespace da
