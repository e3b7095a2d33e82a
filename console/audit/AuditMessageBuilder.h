#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "events/reporters/AuditInfo.h"

namespace audit_log
{

// The console's message form of an audit entry: the action resource id and the parameterised message
// text "ess(<symbol>;$$<Name>$$=$$\"<value>\"$$...)".
class AuditMessageBuilder
{
public:
    // All bits set: the entry has no console message (kind 0, and kinds the table does not know).
    static constexpr std::uint64_t kNoMessage = ~std::uint64_t{0};

    // (action resource id, detail); the detail is empty when the id is kNoMessage.
    static std::pair<std::uint64_t, std::string> build(const audit_log::AuditInfo& entry);
};

}  // namespace audit_log
