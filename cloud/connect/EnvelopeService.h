#pragma once

// Included by the connect server's own sources and tests only: it brings the generated service base.

#include <functional>
#include <map>

#include "services/connect/korvan_connect_quillet_envelope.grpc.pb.h"

class IReporting;

namespace vq::server::connect_integration::internal
{

class DetectionGroupsServiceImpl;
class DetectionsImpl;
class DetectionsV2ServiceImpl;
class EdrRuleExclusionsImpl;
class EdrRulesImpl;
class ModulesImpl;
class ProcessesImpl;

// The services a call through the envelope reaches; a service that is absent leaves its call types
// unsupported. None of them is owned.
struct EnvelopeTargets
{
    EdrRulesImpl* rules = nullptr;
    EdrRuleExclusionsImpl* exclusions = nullptr;
    DetectionsV2ServiceImpl* detectionsV2 = nullptr;
    ProcessesImpl* processes = nullptr;
    DetectionsImpl* detections = nullptr;
    ModulesImpl* modules = nullptr;
    DetectionGroupsServiceImpl* detectionGroups = nullptr;
};

// One method for every connect call: the call type names the service method, the request travels packed
// in the envelope and the method's response comes back packed the same way, whatever status it gave. The
// method checks its caller from the envelope call's own metadata.
class EnvelopeService : public korvan::connect::common::Transmission::Service
{
public:
    EnvelopeService(IReporting& reporting, const EnvelopeTargets& targets);

    grpc::Status SendServiceRequest(grpc::ServerContext* context,
                                    const korvan::connect::common::ServiceRequest* request,
                                    korvan::connect::common::ServiceResponse* response) override;

private:
    using Dispatch = std::function<grpc::Status(grpc::ServerContext*, const google::protobuf::Any&,
                                                korvan::connect::common::ServiceResponse*)>;

    IReporting& m_reporting;
    std::map<int, Dispatch> m_dispatch;
};

}  // namespace vq::server::connect_integration::internal
