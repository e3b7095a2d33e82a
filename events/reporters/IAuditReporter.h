#pragma once

#include <vector>

#include "events/reporters/AuditInfo.h"

namespace events
{

// Writes operator lines for audit entries.
class IAuditReporter
{
public:
    virtual ~IAuditReporter() = default;
    virtual void report(const audit_log::AuditInfo& entry) = 0;
    // Entries of the action "Unknown" (0) are left out.
    virtual void reportAll(const std::vector<audit_log::AuditInfo>& entries)
    {
        for (const auto& entry : entries)
            if (entry.action != 0)
                report(entry);
    }
};

}  // namespace events
