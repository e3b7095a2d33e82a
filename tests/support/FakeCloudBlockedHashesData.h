#pragma once

#include "db/access/ICloudBlockedHashesData.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one). A test that needs an
// operation to fill its outputs overrides it.
class FakeCloudBlockedHashesData : public da::ICloudBlockedHashesData
{
public:
    bool insertOrUpdateNimbraBlockedHash(const da::BanHashInfo&) override
    {
        return script.call<bool>("insertOrUpdateNimbraBlockedHash");
    }
    bool unblockNotPresentNimbraBlockedHashes(const std::vector<std::int64_t>&) override
    {
        return script.call<bool>("unblockNotPresentNimbraBlockedHashes");
    }

    FakeDataScript script;
};

}  // namespace vqtest
