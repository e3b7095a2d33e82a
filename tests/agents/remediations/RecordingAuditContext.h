#pragma once

#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid.hpp>

#include "web/auth/IAuditContext.h"

namespace remediationstest
{

inline constexpr const char* kUserHex = "D0000000000000000000000000000007";

// The audit context of a console user's request: who asks, and whether the handler wrote its own record.
class RecordingAuditContext : public audit_log::IAuditContext
{
public:
    const boost::uuids::uuid& getUserUuid() const override { return m_user; }
    void markWritten() override { written = true; }

    bool written = false;

private:
    boost::uuids::uuid m_user = boost::uuids::string_generator()("d0000000-0000-0000-0000-000000000007");
};

}  // namespace remediationstest
