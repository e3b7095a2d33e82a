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
    bool getUserInfo(da::ExtendedUserInfo*) override { return script.call<bool>("getUserInfo"); }

    FakeDataScript script;
};

}  // namespace vqtest
