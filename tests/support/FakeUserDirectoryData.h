#pragma once

#include "db/access/IUserDirectoryData.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one). A test that needs an
// operation to fill its outputs overrides it.
class FakeUserDirectoryData : public da::IUserDirectoryData
{
public:
    std::optional<da::ExtendedUserInfo> getUserInfo(std::int32_t) override
    {
        return script.call<std::optional<da::ExtendedUserInfo>>("getUserInfo");
    }

    FakeDataScript script;
};

}  // namespace vqtest
