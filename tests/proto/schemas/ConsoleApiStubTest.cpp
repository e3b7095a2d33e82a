// The generated console cloud API client stub, through its callback calls, against a fake console in Python
// over TLS on 127.0.0.1: the fake is built from the same schema files by other generators, reads the Base64
// security token of every call's metadata and tells what it decoded of the token and the request.
#include <gtest/gtest.h>

#include <google/protobuf/text_format.h>
#include <google/protobuf/util/message_differencer.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "Microservices/TovraApi/zuvi_api.grpc.pb.h"
#include "common/utils/Base64.h"
#include "tests/proto/schemas/FakeGrpcService.h"

namespace
{

namespace tovra = Taliso::Common::Microservices::TovraApi;
using ConsoleCalls = tovra::TovraZuviApi::StubInterface::async_interface;

// The type of a unary call in the callback interface. The generated interface also has a form of
// each method that takes a reactor; naming the std::function parameter here picks the right
// overload when a test passes &ConsoleCalls::GetUserInfo.
template <typename Request, typename Reply>
using ConsoleCall = void (ConsoleCalls::*)(grpc::ClientContext*, const Request*, Reply*,
                                           std::function<void(grpc::Status)>);

// The tests share one running fake, while the stub and the token are made anew for each. A test
// fills a request and passes it to call(), which sends it and, when the status is OK, hands the
// trailers to expectRead.
class ConsoleApiStub : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_fake = std::make_unique<schemastest::FakeGrpcService>("vq-console-api", "fake_console_service.py");
    }

    // Ends the fake when the last test of the suite is done, rather than leaving it to the
    // destruction of static objects at exit.
    static void TearDownTestSuite() { s_fake.reset(); }

    void SetUp() override
    {
        // The channel trusts the certificate authority of the fake's own TLS files, so the test
        // needs no system certificate.
        m_stub = tovra::TovraZuviApi::NewStub(s_fake->channel(s_fake->tls().ca()));
        // Tests change this token in place to steer a call. Filling it here before each test keeps
        // such a change from reaching the next one.
        m_token.set_server_uuid("6f1c2a0e-9b7d-4c3e-8a51-2d4e6f708192");
        m_token.set_openid_token("eyJhbGciOiJSUzI1NiJ9.e30.c2lnbmF0dXJl");
    }

    // One call as the console connector makes it: a fresh context with the token and a deadline, started
    // through the callback interface; the completion function fulfils the future. What the fake read of the
    // token and the request must read back into what was sent.
    template <typename Request, typename Reply>
    grpc::Status call(ConsoleCall<Request, Reply> method, const Request& request, Reply& reply,
                      std::chrono::milliseconds deadline = std::chrono::seconds(30))
    {
        // A client context serves a single call and cannot be used again. Its deadline is a point
        // in time, so it is computed right before the start.
        grpc::ClientContext context;
        context.set_deadline(std::chrono::system_clock::now() + deadline);
        // A serialized message is binary, and a metadata key without the -bin suffix may carry
        // only printable ASCII, hence the Base64. The trailers that come back use -bin keys and
        // need none.
        context.AddMetadata("security-token", utils::encodeBase64(m_token.SerializeAsString()));
        std::promise<grpc::Status> done;
        auto ended = done.get_future();
        (m_stub->async()->*method)(&context, &request, &reply,
                                   [&done](grpc::Status status) { done.set_value(std::move(status)); });
        // The wait allows 30 seconds beyond the deadline, so a call of 300 ms is given up only
        // after 30.3 s. Normally gRPC itself ends the call first and the status tells why.
        if (ended.wait_for(deadline + std::chrono::seconds(30)) != std::future_status::ready)
        {
            ADD_FAILURE() << "the completion function did not run";
            context.TryCancel();
            // The running call still uses the context, request, reply and promise, which live on
            // this stack or the caller's. Returning before the completion function has run would
            // leave it with dangling references, so the call is cancelled and then waited for
            // without a limit.
            ended.wait();
        }
        const grpc::Status status = ended.get();
        // Only a successful call is checked for what the fake read. Any other status goes back to
        // the test, which decides whether it was expected.
        if (status.ok())
        {
            expectRead<Request>(context, "x-decoded-bin", request);
            expectRead<tovra::SecurityToken>(context, "x-token-bin", m_token);
        }
        return status;
    }

    // Compares a message with the text form that the fake put into a trailer. The text names the
    // fields, so if the two sides disagreed on a field number, the value would turn up under
    // another name or be missing.
    template <typename Message>
    static void expectRead(const grpc::ClientContext& context, const std::string& key, const Message& sent)
    {
        // Trailing metadata may be read only once the call has finished, which call() makes sure
        // of by taking the status first.
        const auto& trailers = context.GetServerTrailingMetadata();
        const auto text = trailers.find(key);
        // The assertion leaves this helper but not the test, which goes on with the status.
        ASSERT_NE(text, trailers.end()) << key << " of " << Message::descriptor()->name();
        Message seen;
        // The metadata value is a view without a terminating zero, so the string is built from
        // pointer and length.
        EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(std::string(text->second.data(), text->second.size()),
                                                                  &seen));
        EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(seen, sent))
            << "sent " << sent.ShortDebugString() << ", the fake read " << seen.ShortDebugString();
    }

    std::unique_ptr<tovra::TovraZuviApi::Stub> m_stub;
    tovra::SecurityToken m_token;
    static inline std::unique_ptr<schemastest::FakeGrpcService> s_fake;
};

TEST_F(ConsoleApiStub, InventoryUserAndDetectionCallsReachTheFakeWithTheToken)
{
    tovra::GetDeviceInventoryRequest inventory;
    inventory.set_request_tenant_uuids(true);
    tovra::GetDeviceInventoryResponse devices;
    // The reply's fields mean something only when the status is OK, so a failed call stops the
    // test before they are read. Calls whose reply is not looked at use EXPECT and let the rest
    // run.
    ASSERT_TRUE(call(&ConsoleCalls::GetDeviceInventory, inventory, devices).ok());
    ASSERT_EQ(devices.groups_size(), 1);
    EXPECT_EQ(devices.groups(0).group_location_type(), tovra::MSP_CUSTOMER);
    ASSERT_EQ(devices.devices_size(), 1);
    EXPECT_EQ(devices.devices(0).tags_size(), 2);

    // A user's own token goes in place of the server's for the user's information.
    m_token.set_openid_token("user-token");
    tovra::GetUserInfoRequest user;
    user.set_include_access_rights_matrix(true);
    tovra::GetUserInfoResponse info;
    ASSERT_TRUE(call(&ConsoleCalls::GetUserInfo, user, info).ok());
    ASSERT_TRUE(info.access_rights().has_access_rights_matrix());
    ASSERT_EQ(info.access_rights().access_rights_matrix().relations_size(), 1);
    EXPECT_EQ(info.access_rights().access_rights_matrix().relations(0).access_type(), tovra::READ);

    tovra::GetDetectionEventStatesRequest states;
    states.set_last_csn(41);
    tovra::GetDetectionEventStatesResponse changed;
    ASSERT_TRUE(call(&ConsoleCalls::GetDetectionEventStates, states, changed).ok());
    EXPECT_EQ(changed.last_csn(), 42);
    ASSERT_EQ(changed.detection_event_states_size(), 1);
    EXPECT_TRUE(changed.detection_event_states(0).muted());

    tovra::PublishAlertsRequest alerts;
    auto* alert = alerts.add_alerts();
    alert->set_severity(tovra::LOG_CRITICAL);
    alert->mutable_occurred()->set_year(2024);
    alert->set_count(1);
    alert->set_hash(std::string(40, 'A'));
    // The two bytes C3 A9 are one character in UTF-8, so the text is not plain ASCII and must come
    // back from the fake unchanged.
    alert->set_operation("write \xC3\xA9");
    auto* details = alert->mutable_detection_details();
    details->set_type(Taliso::Common::Microservices::Detections::DETECTION_RULE_ACTIVATED);
    details->mutable_rule_detection()->add_executed_actions(
        Taliso::Common::Microservices::Detections::RULE_ACTION_TRIGGER_ALARM);
    // Calling the mutable accessor is enough to make the submessage present, although nothing in
    // it is set. It travels with length zero, and the comparison expects the fake to see it as
    // present.
    details->mutable_rule_detection()->mutable_repunet_data_on_detection();
    details->add_incident_rules()->set_rule_uuid("r");
    tovra::PublishAlertsResponse published;
    EXPECT_TRUE(call(&ConsoleCalls::PublishAlerts, alerts, published).ok());

    tovra::MuteDetectionEventsRequest mute;
    auto* event = mute.add_detection_events();
    event->set_event_uuid("e");
    event->set_muted(true);
    event->set_val(0);
    tovra::MuteDetectionEventsResponse muted;
    EXPECT_TRUE(call(&ConsoleCalls::MuteDetectionEvents, mute, muted).ok());

    tovra::PublishAuditsRequest audits;
    auto* audit = audits.add_audits();
    audit->set_severity(tovra::LOG_INFORMATION);
    // The value needs 63 bits. Cut to 32 bits, or passed through a double, it would lose digits
    // and differ in the comparison.
    audit->set_action_res_id(0x7100000000000123);
    audit->set_detail("{\"id\":1}");
    tovra::PublishAuditsResponse audited;
    EXPECT_TRUE(call(&ConsoleCalls::PublishAudits, audits, audited).ok());
}

TEST_F(ConsoleApiStub, TaskLogAndStatisticsCallsReachTheFake)
{
    tovra::ScanClientsRequest scan;
    scan.add_target_uuids("d");
    scan.mutable_expiration()->set_year(2025);
    scan.set_clean(true);
    tovra::ScanClientsResponse scanned;
    ASSERT_TRUE(call(&ConsoleCalls::ScanClients, scan, scanned).ok());
    EXPECT_EQ(scanned.task_uuid(), "00000000-0000-0000-0000-000000000001");

    tovra::IsolateClientsRequest isolate;
    isolate.add_target_uuids("d");
    isolate.mutable_expiration()->set_day(1);
    tovra::IsolateClientsResponse isolated;
    EXPECT_TRUE(call(&ConsoleCalls::IsolateClients, isolate, isolated).ok());

    tovra::GetProbelogLogsDataRequest logs;
    // A negative number in a repeated field: it must keep its sign on the way out and again in the
    // reply's csn.
    logs.add_csn_list(-5);
    tovra::GetProbelogLogsDataResponse data;
    ASSERT_TRUE(call(&ConsoleCalls::GetProbelogLogsData, logs, data).ok());
    ASSERT_EQ(data.data_list_size(), 1);
    EXPECT_EQ(data.data_list(0).csn(), -5);
    // The data arrives as Base64 text and is decoded before the comparison with four bytes, two of
    // them not printable.
    EXPECT_EQ(utils::decodeBase64(data.data_list(0).data()), std::string("PK\x03\x04", 4));

    tovra::PublishSentivarOverviewRequest overview;
    auto* day = overview.add_overviews();
    day->set_day(19782);
    day->set_errors_unresolved(2);
    day->set_severity_count(2);
    tovra::PublishSentivarOverviewResponse overviewed;
    EXPECT_TRUE(call(&ConsoleCalls::PublishSentivarOverview, overview, overviewed).ok());

    tovra::ConfigureSentivarGlobalPolicyRequest policy;
    // The explicit length is needed because the first byte is zero: built from the bare literal,
    // the string would be empty. The other two bytes are not valid UTF-8.
    policy.set_policy_data(std::string("\x00\xFF\x80", 3));
    tovra::ConfigureSentivarGlobalPolicyResponse configured;
    EXPECT_TRUE(call(&ConsoleCalls::ConfigureSentivarGlobalPolicy, policy, configured).ok());

    tovra::GetDyvaultAnalysesRequest analyses;
    analyses.set_last_csn(7);
    analyses.set_destination(0x2a02000a);
    tovra::GetDyvaultAnalysesResponse states;
    ASSERT_TRUE(call(&ConsoleCalls::GetDyvaultAnalyses, analyses, states).ok());
    ASSERT_EQ(states.analyses_states_size(), 1);
    // Another value beyond 32 bits, this time in the reply, together with a negative score.
    EXPECT_EQ(states.analyses_states(0).analysis_state(), 0x710000000000767);
    EXPECT_EQ(states.analyses_states(0).score(), -5);

    // A reply with a field that the schema does not declare completes the call and keeps the field.
    tovra::GetUserNameRequest name;
    name.set_user_uuid("u");
    tovra::GetUserNameResponse named;
    ASSERT_TRUE(call(&ConsoleCalls::GetUserName, name, named).ok());
    EXPECT_EQ(named.user_name(), "user u");
    // Unknown fields are reachable only through reflection. The count of one shows that the parser
    // neither refused the undeclared field nor dropped it.
    EXPECT_EQ(named.GetReflection()->GetUnknownFields(named).field_count(), 1);
}

TEST_F(ConsoleApiStub, AnUnimplementedCallAndAnExpiredDeadlineEndInTheirStatuses)
{
    tovra::GetDetectionsRequest detections;
    detections.add_uuids("d");
    tovra::GetDetectionsResponse found;
    // With a status other than OK, call() skips the trailers, so only the code is judged here, and
    // the reply must still be empty.
    EXPECT_EQ(call(&ConsoleCalls::GetDetections, detections, found).error_code(), grpc::StatusCode::UNIMPLEMENTED);
    EXPECT_EQ(found.detections_size(), 0);

    // The changed identifier travels in the token and not in the request, which stays empty.
    m_token.set_server_uuid("slow");
    tovra::GetDeviceAlertChangesRequest alerts;
    tovra::GetDeviceAlertChangesResponse changes;
    // The deadline of 300 ms replaces the default of 30 s. The helper waits much longer than that,
    // so DEADLINE_EXCEEDED comes from gRPC and not from the helper's own limit.
    EXPECT_EQ(call(&ConsoleCalls::GetDeviceAlertChanges, alerts, changes, std::chrono::milliseconds(300)).error_code(),
              grpc::StatusCode::DEADLINE_EXCEEDED);
}

}  // namespace
