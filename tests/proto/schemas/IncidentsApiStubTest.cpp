// The generated IncidentsApi client stub against a fake incident service in Python over TLS on 127.0.0.1: the
// fake is built from the same schema files by other generators, decodes every request and tells what it read.
#include <gtest/gtest.h>

#include <google/protobuf/text_format.h>
#include <google/protobuf/util/message_differencer.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/error_details.h>

#include <chrono>
#include <memory>
#include <string>

#include "Microservices/IncidentManagement/incidents_api.grpc.pb.h"
#include "google/rpc/status.pb.h"
#include "tests/proto/schemas/FakeGrpcService.h"

namespace
{

namespace im = Taliso::Common::Microservices::IncidentManagement;
using Stub = im::IncidentsApi::Stub;

class IncidentsApiStub : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_fake = std::make_unique<schemastest::FakeGrpcService>("vq-incidents-api", "fake_incidents_service.py");
    }

    static void TearDownTestSuite() { s_fake.reset(); }

    void SetUp() override { m_stub = std::make_unique<Stub>(s_fake->channel(s_fake->tls().ca())); }

    // One call as the incident client makes it: a fresh context with its own deadline. The fake's text form of
    // the request it decoded must read back into the very request that was sent.
    template <typename Request, typename Reply>
    grpc::Status call(grpc::Status (Stub::*method)(grpc::ClientContext*, const Request&, Reply*),
                      const Request& request, Reply& reply,
                      std::chrono::milliseconds deadline = std::chrono::seconds(30))
    {
        grpc::ClientContext context;
        context.set_deadline(std::chrono::system_clock::now() + deadline);
        const grpc::Status status = (m_stub.get()->*method)(&context, request, &reply);
        const auto& trailers = context.GetServerTrailingMetadata();
        const auto text = trailers.find("x-decoded-bin");
        if (status.error_code() != grpc::StatusCode::UNIMPLEMENTED &&
            status.error_code() != grpc::StatusCode::DEADLINE_EXCEEDED)
        {
            EXPECT_NE(text, trailers.end()) << Request::descriptor()->name();
            if (text != trailers.end())
            {
                Request seen;
                EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(
                    std::string(text->second.data(), text->second.size()), &seen));
                EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(seen, request))
                    << "sent " << request.ShortDebugString() << ", the fake read " << seen.ShortDebugString();
            }
        }
        return status;
    }

    std::unique_ptr<Stub> m_stub;
    static inline std::unique_ptr<schemastest::FakeGrpcService> s_fake;
};

TEST_F(IncidentsApiStub, IncidentCallsReachTheFakeAndTheRepliesDecode)
{
    im::ListIncidentsRequest list;
    list.set_page_size(100);
    list.set_page_token("first");
    auto* filter = list.add_filters();
    filter->set_field(im::INCIDENT_FIELD_SEVERITY);
    filter->set_operator_(im::IncidentFilter::OP_IN);
    filter->add_value()->set_int_value(0);
    filter->add_value()->set_int_value(im::INCIDENT_SEVERITY_HIGH);
    list.add_filters()->add_value()->set_string_value("n\xC3\xA4me");
    list.mutable_order();  // present though empty
    im::ListIncidentsResponse listed;
    ASSERT_TRUE(call(&Stub::ListIncidents, list, listed).ok());
    ASSERT_EQ(listed.incidents_size(), 1);
    EXPECT_EQ(listed.incidents(0).name(), "listed");
    EXPECT_TRUE(listed.incidents(0).has_indicator_count());
    EXPECT_EQ(listed.total_count(), 2u);
    EXPECT_EQ(listed.next_page_token(), "next");

    im::GetIncidentDetailsRequest details;
    details.set_incident_id("8a4f0e52-4c1b-4b8e-9d55-0c2b8f9a1e7d");
    im::GetIncidentDetailsResponse detailed;
    ASSERT_TRUE(call(&Stub::GetIncidentDetails, details, detailed).ok());
    EXPECT_EQ(detailed.incident_overview().id(), details.incident_id());
    ASSERT_EQ(detailed.incident_objects_size(), 1);
    EXPECT_EQ(detailed.incident_objects(0).process().process_id().process_uuid().size(), 16u);

    im::CreateIncidentRequest create;
    create.set_name("new");
    create.set_severity(im::INCIDENT_SEVERITY_MEDIUM);
    create.set_show_in_vqc(true);
    create.add_tags("t");
    auto* indicator = create.add_incident_objects_data()->mutable_indicator_data();
    indicator->set_id("i");
    indicator->mutable_details()->add_mitre_fields()->set_id("T1059");
    auto* process = create.add_incident_objects_data()->mutable_process_data();
    process->mutable_module_hash()->set_sha1(std::string(20, '\x00'));
    process->mutable_details()->set_integrity_level(im::ProcessData::Details::INTEGRITY_LEVEL_HIGH);
    create.add_incident_objects()->mutable_process()->mutable_process_id()->set_process_uuid(std::string(16, '\x7F'));
    create.mutable_time_triggered()->set_seconds(1'700'000'000);
    im::CreateIncidentResponse created;
    ASSERT_TRUE(call(&Stub::CreateIncident, create, created).ok());
    EXPECT_EQ(created.incident_id(), "created new");

    im::PatchIncidentRequest patch;
    patch.set_incident_id("open");
    patch.set_new_name("");
    patch.mutable_new_tags();
    patch.set_new_severity(im::INCIDENT_SEVERITY_UNSPECIFIED);
    im::PatchIncidentResponse patched;
    EXPECT_TRUE(call(&Stub::PatchIncident, patch, patched).ok());

    im::DeleteIncidentRequest remove;
    remove.set_incident_id("gone");
    im::DeleteIncidentResponse removed;
    EXPECT_TRUE(call(&Stub::DeleteIncident, remove, removed).ok());

    im::ChangeIncidentStatusRequest status;
    auto* incident = status.add_incidents();
    incident->set_incident_id("a");
    incident->set_tenant_id("b");
    status.mutable_close()->set_close_reason(im::INCIDENT_CLOSED_SUSPICIOUS);
    status.mutable_close()->set_closing_comment("done");
    im::ChangeIncidentStatusResponse changed;
    EXPECT_TRUE(call(&Stub::ChangeIncidentStatus, status, changed).ok());
    status.mutable_start_progress();  // an empty member still selects its change
    EXPECT_TRUE(call(&Stub::ChangeIncidentStatus, status, changed).ok());

    im::RemediationRequest remediate;
    remediate.set_incident_id("r");
    remediate.set_tenant_id("t");
    auto* kill = remediate.add_processes_to_kill();
    kill->set_device_id("d");
    kill->mutable_process_id()->set_process_uuid(
        std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F", 16));
    remediate.add_modules_to_block()->set_sha256(std::string(32, '\xAB'));
    im::RemediationResponse remediated;
    EXPECT_TRUE(call(&Stub::RemediateIncident, remediate, remediated).ok());
}

TEST_F(IncidentsApiStub, CommentTagAndDashboardCallsReachTheFake)
{
    im::CreateIncidentCommentRequest comment;
    comment.set_incident_id("i");
    comment.set_content("first\nsecond");
    im::CreateIncidentCommentResponse commented;
    ASSERT_TRUE(call(&Stub::CreateIncidentComment, comment, commented).ok());
    EXPECT_EQ(commented.comment_id(), "comment");

    im::UpdateIncidentCommentRequest edit;
    edit.set_incident_id("i");
    edit.set_comment_id("c");
    edit.set_content("edited");
    edit.set_tenant_id("t");
    im::UpdateIncidentCommentResponse edited;
    EXPECT_TRUE(call(&Stub::UpdateIncidentComment, edit, edited).ok());

    im::DeleteIncidentCommentRequest drop;
    drop.set_incident_id("i");
    drop.set_comment_id("c");
    im::DeleteIncidentCommentResponse dropped;
    EXPECT_TRUE(call(&Stub::DeleteIncidentComment, drop, dropped).ok());

    im::UpdateIncidentTagsRequest tags;
    tags.mutable_selection()->add_incident_ids("x");
    tags.mutable_selection()->add_incident_ids("y");
    tags.mutable_selection()->add_exclude_incident_ids("z");
    tags.add_tags_to_add("new");
    tags.add_tags_to_remove("old");
    im::UpdateIncidentTagsResponse tagged;
    ASSERT_TRUE(call(&Stub::UpdateIncidentTags, tags, tagged).ok());
    EXPECT_EQ(tagged.affected_count(), 2u);

    im::RemoveTagRequest removeTag;
    removeTag.set_tag("old");
    im::RemoveTagResponse tagRemoved;
    EXPECT_TRUE(call(&Stub::RemoveTag, removeTag, tagRemoved).ok());

    im::ListTagsResponse known;
    ASSERT_TRUE(call(&Stub::ListTags, im::ListTagsRequest(), known).ok());
    ASSERT_EQ(known.tags_size(), 3);
    EXPECT_EQ(known.tags(2).name(), "b");
    EXPECT_EQ(known.tags(2).incident_count(), 7u);

    im::ListAssignedTagsRequest assigned;
    assigned.mutable_selection()->add_filters()->set_field(im::INCIDENT_FIELD_TAGS);
    im::ListAssignedTagsResponse assignedTags;
    ASSERT_TRUE(call(&Stub::ListAssignedTags, assigned, assignedTags).ok());
    ASSERT_EQ(assignedTags.tags_size(), 1);
    EXPECT_EQ(assignedTags.tags(0).incident_count(), 1u);

    im::GetDashboardRequest dashboard;
    dashboard.mutable_filter()->set_show_in_vqc(true);
    dashboard.mutable_filter()->mutable_time_from()->set_seconds(86'400);
    dashboard.add_report_types(im::INCIDENTS_BY_SEVERITY);
    dashboard.add_report_types(im::INCIDENTS_BY_DATE);
    im::GetDashboardResponse reports;
    ASSERT_TRUE(call(&Stub::GetDashboard, dashboard, reports).ok());
    ASSERT_EQ(reports.reports_size(), 2);
    ASSERT_EQ(reports.reports(0).value_case(), im::DashboardReport::kIncidentsBySeverityReport);
    // A severity the enumeration does not declare arrives as that number.
    EXPECT_EQ(static_cast<int>(reports.reports(0).incidents_by_severity_report().items(0).severity()), 3);
    EXPECT_EQ(reports.reports(1).report_type(), im::INCIDENTS_BY_DATE);
}

TEST_F(IncidentsApiStub, FailuresComeBackAsStatuses)
{
    // The refusal of a closed incident carries its reason in the error details.
    im::PatchIncidentRequest patch;
    patch.set_incident_id("closed");
    im::PatchIncidentResponse patched;
    const grpc::Status refused = call(&Stub::PatchIncident, patch, patched);
    ASSERT_EQ(refused.error_code(), grpc::StatusCode::FAILED_PRECONDITION);
    EXPECT_EQ(refused.error_message(), "the incident is closed");
    google::rpc::Status details;
    ASSERT_TRUE(grpc::ExtractErrorDetails(refused, &details).ok());
    ASSERT_EQ(details.details_size(), 1);
    im::PatchIncidentError error;
    ASSERT_TRUE(details.details(0).UnpackTo(&error));
    EXPECT_EQ(error.code(), im::PatchIncidentError::CODE_CLOSED_INCIDENT);

    // A call the fake does not implement.
    im::ListIncidentsAssigneesResponse assignees;
    EXPECT_EQ(call(&Stub::ListIncidentsAssignees, im::ListIncidentsAssigneesRequest(), assignees).error_code(),
              grpc::StatusCode::UNIMPLEMENTED);

    // A call the fake holds: the caller's deadline ends it.
    im::ListIncidentsRequest slow;
    slow.set_page_token("slow");
    im::ListIncidentsResponse listed;
    EXPECT_EQ(call(&Stub::ListIncidents, slow, listed, std::chrono::milliseconds(300)).error_code(),
              grpc::StatusCode::DEADLINE_EXCEEDED);

    // A server whose certificate the configured roots do not vouch for is refused.
    Stub untrusted(s_fake->channel(s_fake->tls().otherCertificate()));
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(10));
    im::ListTagsResponse tags;
    EXPECT_EQ(untrusted.ListTags(&context, im::ListTagsRequest(), &tags).error_code(), grpc::StatusCode::UNAVAILABLE);
}

}  // namespace
