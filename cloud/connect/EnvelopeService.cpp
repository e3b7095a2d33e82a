/*
 * Routes calls that arrive packed in one common envelope to the methods of the connect services.
 * The constructor fills a map from call type to a small function for each service it is given, and
 * a call looks its type up there, unpacks the request, runs the method and packs the response. The
 * map is not changed after construction, so concurrent calls can read it without a lock. The
 * functions hold plain pointers to the services, which therefore must outlive this object.
 */
#include "cloud/connect/EnvelopeService.h"

#include <exception>

#include <fmt/format.h>

#include "cloud/connect/DetectionGroupsServiceImpl.h"
#include "cloud/connect/DetectionsImpl.h"
#include "cloud/connect/DetectionsV2ServiceImpl.h"
#include "cloud/connect/EdrRuleExclusionsImpl.h"
#include "cloud/connect/EdrRulesImpl.h"
#include "cloud/connect/ModulesImpl.h"
#include "cloud/connect/ProcessesImpl.h"
#include "common/reporting/IReporting.h"

namespace vq::server::connect_integration::internal
{

namespace
{

namespace common = korvan::connect::common;

// The dispatch of one call type: the request unpacked into the method's own message, the response packed
// back whatever the method answered.
template <typename Service, typename Request, typename Response>
auto dispatchTo(Service* service, grpc::Status (Service::*method)(grpc::ServerContext*, const Request*, Response*))
{
    // Request and Response are deduced from the method pointer, so a table entry cannot pair a
    // method with the wrong messages. Service is deduced from both arguments and has to agree: a
    // method that a class merely inherits has a pointer of the base class's type and would not
    // compile here.
    return [service, method](grpc::ServerContext* context, const google::protobuf::Any& data,
                             common::ServiceResponse* reply) {
        Request request;
        // Unpacking fails when the packed type is not the one this method takes or when its bytes
        // do not parse. The method is not run then, and the reply carries no data.
        if (!data.UnpackTo(&request))
            return grpc::Status(grpc::StatusCode::INVALID_ARGUMENT,
                                fmt::format("Failed to unpack data to: {}", Request::descriptor()->full_name()));
        Response response;
        // The method gets the envelope call's own context, so what it reads from the metadata is
        // what the envelope's caller sent.
        const grpc::Status status = (service->*method)(context, &request, &response);
        reply->mutable_data()->PackFrom(response);
        return status;
    };
}

}  // namespace

// Each block registers the call types of one service and is skipped when its pointer is null. A
// new method needs a line here, or its call type ends as UNIMPLEMENTED although the service has
// it. Assigning the same call type twice would silently keep the later entry.
EnvelopeService::EnvelopeService(IReporting& reporting, const EnvelopeTargets& targets) : m_reporting(reporting)
{
    if (EdrRulesImpl* rules = targets.rules)
    {
        m_dispatch[common::CALLTYPE_CREATE_EDR_RULE] = dispatchTo(rules, &EdrRulesImpl::CreateEdrRule);
        m_dispatch[common::CALLTYPE_DELETE_EDR_RULE] = dispatchTo(rules, &EdrRulesImpl::DeleteEdrRule);
        m_dispatch[common::CALLTYPE_DISABLE_EDR_RULE] = dispatchTo(rules, &EdrRulesImpl::DisableEdrRule);
        m_dispatch[common::CALLTYPE_ENABLE_EDR_RULE] = dispatchTo(rules, &EdrRulesImpl::EnableEdrRule);
        m_dispatch[common::CALLTYPE_GET_EDR_RULE] = dispatchTo(rules, &EdrRulesImpl::GetEdrRule);
        m_dispatch[common::CALLTYPE_LIST_EDR_RULES] = dispatchTo(rules, &EdrRulesImpl::ListEdrRules);
        m_dispatch[common::CALLTYPE_UPDATE_EDR_RULE_DEFINITION] =
            dispatchTo(rules, &EdrRulesImpl::UpdateEdrRuleDefinition);
    }
    if (EdrRuleExclusionsImpl* exclusions = targets.exclusions)
    {
        using E = EdrRuleExclusionsImpl;
        m_dispatch[common::CALLTYPE_CREATE_EDR_RULE_EXCLUSION] = dispatchTo(exclusions, &E::CreateEdrRuleExclusion);
        m_dispatch[common::CALLTYPE_DELETE_EDR_RULE_EXCLUSION] = dispatchTo(exclusions, &E::DeleteEdrRuleExclusion);
        m_dispatch[common::CALLTYPE_GET_EDR_RULE_EXCLUSION] = dispatchTo(exclusions, &E::GetEdrRuleExclusion);
        m_dispatch[common::CALLTYPE_LIST_EDR_RULE_EXCLUSIONS] = dispatchTo(exclusions, &E::ListEdrRuleExclusions);
        m_dispatch[common::CALLTYPE_UPDATE_EDR_RULE_EXCLUSION_DEFINITION] =
            dispatchTo(exclusions, &E::UpdateEdrRuleExclusionDefinition);
        m_dispatch[common::CALLTYPE_ENABLE_EDR_RULE_EXCLUSION] = dispatchTo(exclusions, &E::EnableEdrRuleExclusion);
        m_dispatch[common::CALLTYPE_DISABLE_EDR_RULE_EXCLUSION] = dispatchTo(exclusions, &E::DisableEdrRuleExclusion);
    }
    // The V2 detections have call types of their own, so they and the other detections service
    // below can be present together without replacing each other's entries.
    if (DetectionsV2ServiceImpl* detections = targets.detectionsV2)
    {
        using D = DetectionsV2ServiceImpl;
        m_dispatch[common::CALLTYPE_BATCH_GET_DETECTIONS_V2] = dispatchTo(detections, &D::BatchGetDetections);
        m_dispatch[common::CALLTYPE_GET_DETECTION_V2] = dispatchTo(detections, &D::GetDetection);
        m_dispatch[common::CALLTYPE_RESOLVE_DETECTION_V2] = dispatchTo(detections, &D::ResolveDetection);
        m_dispatch[common::CALLTYPE_LIST_DETECTIONS_DELTA_V2] = dispatchTo(detections, &D::ListDetectionsDelta);
    }
    if (ProcessesImpl* processes = targets.processes)
    {
        m_dispatch[common::CALLTYPE_GET_PROCESS_TREE] = dispatchTo(processes, &ProcessesImpl::GetProcessTree);
        m_dispatch[common::CALLTYPE_LIST_PROCESSES] = dispatchTo(processes, &ProcessesImpl::ListProcesses);
    }
    if (DetectionsImpl* detections = targets.detections)
    {
        m_dispatch[common::CALLTYPE_GET_DETECTION] = dispatchTo(detections, &DetectionsImpl::GetDetection);
        m_dispatch[common::CALLTYPE_LIST_DETECTIONS] = dispatchTo(detections, &DetectionsImpl::ListDetections);
    }
    if (ModulesImpl* modules = targets.modules)
    {
        m_dispatch[common::CALLTYPE_BLOCK_EXECUTABLE] = dispatchTo(modules, &ModulesImpl::BlockExecutable);
        m_dispatch[common::CALLTYPE_UNBLOCK_EXECUTABLE] = dispatchTo(modules, &ModulesImpl::UnblockExecutable);
        m_dispatch[common::CALLTYPE_GET_EXECUTABLE] = dispatchTo(modules, &ModulesImpl::GetExecutable);
        m_dispatch[common::CALLTYPE_LIST_EXECUTABLES] = dispatchTo(modules, &ModulesImpl::ListExecutables);
        // Blocking by hash is a separate call type with its own request message, not a variant of
        // the plain block call.
        m_dispatch[common::CALLTYPE_BLOCK_EXECUTABLE_BY_HASH] =
            dispatchTo(modules, &ModulesImpl::BlockExecutableByHash);
        m_dispatch[common::CALLTYPE_UNBLOCK_EXECUTABLE_BY_HASH] =
            dispatchTo(modules, &ModulesImpl::UnblockExecutableByHash);
    }
    if (DetectionGroupsServiceImpl* groups = targets.detectionGroups)
    {
        using G = DetectionGroupsServiceImpl;
        m_dispatch[common::CALLTYPE_GET_DETECTION_GROUP] = dispatchTo(groups, &G::GetDetectionGroup);
        m_dispatch[common::CALLTYPE_LIST_DETECTION_GROUPS] = dispatchTo(groups, &G::ListDetectionGroups);
        m_dispatch[common::CALLTYPE_RESOLVE_DETECTION_GROUP] = dispatchTo(groups, &G::ResolveDetectionGroup);
        m_dispatch[common::CALLTYPE_SEARCH_DETECTION_GROUPS] = dispatchTo(groups, &G::SearchDetectionGroups);
    }
}

grpc::Status EnvelopeService::SendServiceRequest(grpc::ServerContext* context, const common::ServiceRequest* request,
                                                 common::ServiceResponse* response)
{
    try
    {
        // The id and call type are copied back before the lookup, so they are set in the response
        // on each path below, an unsupported call type included.
        response->set_request_id(request->request_id());
        response->set_call_type(request->call_type());
        // The lookup uses find because operator[] would insert an empty function for an unknown
        // type, changing a map that other calls may be reading. The call type is searched as a
        // plain number, so a value this table does not list simply has no entry.
        const auto found = m_dispatch.find(static_cast<int>(request->call_type()));
        if (found == m_dispatch.end())
            return grpc::Status(grpc::StatusCode::UNIMPLEMENTED, "This function is not supported by this service");
        return found->second(context, request->data(), response);
    }
    catch (const std::exception& e)
    {
        // Data packed before the exception is dropped, so no partial answer goes with the error;
        // the request id and call type stay.
        response->clear_data();
        m_reporting.logWithException(Error, e, "Error handling GRPC Request");
        return grpc::Status(grpc::StatusCode::INTERNAL, fmt::format("Internal error: {}", e.what()));
    }
}

}  // namespace vq::server::connect_integration::internal
