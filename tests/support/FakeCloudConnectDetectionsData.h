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
    bool getLatestDetectionIdForKorvanConnect(const std::vector<std::int32_t>&, std::int32_t*) override
    {
        return script.call<bool>("getLatestDetectionIdForKorvanConnect");
    }
    bool getDetectionForKorvanConnect(const boost::uuids::uuid&, da::ConnectDetection*) override
    {
        return script.call<bool>("getDetectionForKorvanConnect");
    }
    bool getDetectionListForKorvanConnect(const std::vector<std::int32_t>&, const da::ConnectDetectionsRequest&,
                                          std::vector<da::ConnectDetection>*, std::uint64_t*, bool) override
    {
        return script.call<bool>("getDetectionListForKorvanConnect");
    }
    bool getDetectionDeltaV2ListForKorvanConnect(const std::vector<std::int32_t>&,
                                                 const da::ConnectDetectionsDeltaRequest&,
                                                 std::vector<da::ConnectDetectionV2>*) override
    {
        return script.call<bool>("getDetectionDeltaV2ListForKorvanConnect");
    }
    bool getDetectionV2BatchForKorvanConnect(const std::vector<std::int32_t>&, const std::vector<boost::uuids::uuid>&,
                                             std::vector<da::ConnectDetectionV2>*) override
    {
        return script.call<bool>("getDetectionV2BatchForKorvanConnect");
    }

    FakeDataScript script;
};

}  // namespace vqtest
