#pragma once

#include "db/access/IFileDirCacheData.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one). A test that needs an
// operation to fill its outputs overrides it.
class FakeFileDirCacheData : public da::IFileDirCacheData
{
public:
    da::PopularFilesAndDirectories getMostPopularFilesAndDirectories(std::uint64_t) override
    {
        return script.call<da::PopularFilesAndDirectories>("getMostPopularFilesAndDirectories");
    }

    FakeDataScript script;
};

}  // namespace vqtest
