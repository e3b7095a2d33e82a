#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/access/IObjectTagsData.h"

class IReporting;

namespace audit_log
{
class IAuditContext;
}

namespace web
{

// Marks the objects that staff accounts create with the configured tag (setting Qol.Tag), so that
// they can be told apart from customers' own.
class HandlerCapabilityQol
{
public:
    HandlerCapabilityQol(IReporting& reporting, std::string tagName)
        : m_reporting(reporting), m_tagName(std::move(tagName))
    {
    }

    // Attaches the tag to every object, going on after a failure; true when every attachment worked.
    // A failure is logged once per call.
    bool createQolTags(ah::DatabaseObjectType objectType, da::IObjectTagsData& access,
                       const std::vector<std::int64_t>& ids, audit_log::IAuditContext* audit) const;

    const std::string& tagName() const noexcept { return m_tagName; }

private:
    IReporting& m_reporting;
    std::string m_tagName;
};

}  // namespace web
