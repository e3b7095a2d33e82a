#pragma once

#include "db/access/ICloudConnectDetectionsData.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one). A test that needs an
// operation to fill its outputs overrides it.
class FakeCloudConnectDetectionsData : public da::ICloudConnectDetectionsData
{
public:
    std::optional<std::int32_t> getLatestDetectionIdForKorvanConnect(const std::vector<std::int32_t>&) override
    {
        return script.call<std::optional<std::int32_t>>("getLatestDetectionIdForKorvanConnect");
    }
    std::optional<da::ConnectDetection> getDetectionForKorvanConnect(const boost::uuids::uuid&) override
    {
        return script.call<std::optional<da::ConnectDetection>>("getDetectionForKorvanConnect");
    }
    da::ConnectDetectionsPage getDetectionListForKorvanConnect(const std::vector<std::int32_t>&,
                                                               const da::ConnectDetectionsRequest&, bool) override
    {
        return script.call<da::ConnectDetectionsPage>("getDetectionListForKorvanConnect");
    }
    std::vector<da::ConnectDetectionV2>
    getDetectionDeltaV2ListForKorvanConnect(const std::vector<std::int32_t>&,
                                            const da::ConnectDetectionsDeltaRequest&) override
    {
        return script.call<std::vector<da::ConnectDetectionV2>>("getDetectionDeltaV2ListForKorvanConnect");
    }
    std::vector<da::ConnectDetectionV2>
    getDetectionV2BatchForKorvanConnect(const std::vector<std::int32_t>&,
                                        const std::vector<boost::uuids::uuid>&) override
    {
        return script.call<std::vector<da::ConnectDetectionV2>>("getDetectionV2BatchForKorvanConnect");
    }

    FakeDataScript script;
};

}  // namespace vqtest
