#pragma once

#include "db/access/IObjectTagsData.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one). A test that needs an
// operation to fill its outputs overrides it.
class FakeObjectTagsData : public da::IObjectTagsData
{
public:
    bool attachTagsToObject(const std::vector<std::string>&, std::int64_t, ah::DatabaseObjectType,
                            const da::AuditActor*) override
    {
        return script.call<bool>("attachTagsToObject");
    }
    bool detachTagsFromObject(const std::vector<std::string>&, std::int64_t, ah::DatabaseObjectType,
                              const da::AuditActor*) override
    {
        return script.call<bool>("detachTagsFromObject");
    }
    bool setTagsForObject(const std::vector<std::string>&, std::int64_t, ah::DatabaseObjectType,
                          const da::AuditActor*) override
    {
        return script.call<bool>("setTagsForObject");
    }
    std::vector<std::string> getTagsForObject(std::int64_t, ah::DatabaseObjectType) override
    {
        return script.call<std::vector<std::string>>("getTagsForObject");
    }
    da::TagDataById getTagDataForObject(std::int64_t, ah::DatabaseObjectType) override
    {
        return script.call<da::TagDataById>("getTagDataForObject");
    }
    std::vector<da::GenericObjectReference> getObjectsBoundToTag(std::int32_t) override
    {
        return script.call<std::vector<da::GenericObjectReference>>("getObjectsBoundToTag");
    }
    std::optional<da::RemovedTag> removeTag(std::int32_t, const da::AuditActor*) override
    {
        return script.call<std::optional<da::RemovedTag>>("removeTag");
    }
    std::vector<da::TagObjectCount> getTagObjectCount(std::int32_t) override
    {
        return script.call<std::vector<da::TagObjectCount>>("getTagObjectCount");
    }

    FakeDataScript script;
};

}  // namespace vqtest
