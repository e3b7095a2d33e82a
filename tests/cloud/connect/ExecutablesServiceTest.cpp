// The executables service over a scripted bridge and a fake of the module information: a block or unblock
// reaches the public API only for a stored module, and a request that names none is refused with its reason.
#include <gtest/gtest.h>

#include <grpcpp/server_context.h>

#include <memory>
#include <optional>
#include <string>

#include "cloud/connect/ModulesImpl.h"
#include "cloud/connect/NumericIdUuid.h"
#include "common/config/ConfigurationManager.h"
#include "common/utils/UuidText.h"
#include "support/FakeModuleInformationData.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "tests/cloud/connect/ScriptedConnectParts.h"

namespace
{

namespace connect = vq::server::connect_integration;
namespace am1 = korvan::quillet::application_management::v1;
using connecttest::RecordingAuthenticator;
using connecttest::ScriptedBridge;

constexpr const char* kSha1 = "0123456789abcdef0123456789abcdef01234567";
// Mixes upper and lower case digits; the table of hashes below expects it to count as a
// well-formed SHA-256.
constexpr const char* kSha256 = "0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef";

// Wires the service to its fakes. Members are built in the order they are declared and destroyed
// in reverse, so the service has to stay below the log, modules, authenticator, bridge and
// configuration it is given.
class ExecutablesService : public ::testing::Test
{
protected:
    // Makes the uuid a client would send for a module id, with the same conversion the API uses
    // for executables.
    std::string executableUuid(std::int64_t id) const
    {
        return utils::toUuidString(connect::idToUuid(id, connect::NumericIdKind::Executable));
    }

    vqtest::TempDir dir;
    vqtest::RecordingReporter log;
    utils::ConfigurationManager configuration{log, dir.path() / "none.ini", utils::ConfigurationManager::Role::Server};
    std::shared_ptr<vqtest::FakeModuleInformationData> modules = std::make_shared<vqtest::FakeModuleInformationData>();
    RecordingAuthenticator authenticator;
    ScriptedBridge bridge;
    // The lambda holds its own copy of the shared pointer, so the service and the test use the
    // same fake and answers scripted later in a test still reach the service.
    connect::internal::ModulesImpl service{log, authenticator, [data = modules] { return data; }, bridge,
                                           configuration};
    grpc::ServerContext context;
};

TEST_F(ExecutablesService, OnlyAStoredModuleIsBlockedOrUnblockedById)
{
    am1::BlockExecutableRequest block;
    am1::BlockExecutableResponse blocked;
    block.set_executable_uuid("abc");
    EXPECT_EQ(service.BlockExecutable(&context, &block, &blocked).error_message(), "Invalid executable UUID");

    // The uuid is well formed and carries id 42, but no hash has been scripted for that module
    // yet, so the lookup finds nothing. The empty request list then shows that neither refusal
    // reached the public API.
    block.set_executable_uuid(executableUuid(42));
    grpc::Status status = service.BlockExecutable(&context, &block, &blocked);
    EXPECT_EQ(status.error_code(), grpc::StatusCode::NOT_FOUND);
    EXPECT_EQ(status.error_message(), "Module not found");
    EXPECT_TRUE(bridge.requests.empty());

    // From here on the module counts as stored. This one answer serves both the block and the
    // unblock, while the bridge is given a reply before each call.
    modules->script.answer("getModuleHash", std::optional<utils::UniqueModuleIdentifier>(
                                                utils::UniqueModuleIdentifier::fromHexString(kSha1)));
    bridge.answer(204, "");
    ASSERT_TRUE(service.BlockExecutable(&context, &block, &blocked).ok());
    am1::UnblockExecutableRequest unblock;
    unblock.set_executable_uuid(executableUuid(42));
    am1::UnblockExecutableResponse unblocked;
    bridge.answer(204, "");
    ASSERT_TRUE(service.UnblockExecutable(&context, &unblock, &unblocked).ok());

    // Guards the indexing below, which would read past the end if a request were missing.
    ASSERT_EQ(bridge.requests.size(), 2u);
    EXPECT_EQ(bridge.requests[0].operation, connect::PublicApiOperation::BlockExecutable);
    // The id is taken back out of the uuid and sent as decimal text, and the second argument tells
    // the public API to read it as a module id.
    EXPECT_EQ(bridge.requests[0].arguments.at(0), (std::pair<std::string, std::string>{"MODULE", "42"}));
    EXPECT_EQ(bridge.requests[0].arguments.at(1).second, "?$idType=moduleId");
    // Both operations leave an audit record, and the record has to tell a ban from the lifting of
    // one.
    ASSERT_TRUE(bridge.requests[0].audit);
    EXPECT_EQ(bridge.requests[0].audit->operation, ah::ActionHistoryOperation::Banned);
    EXPECT_EQ(bridge.requests[1].operation, connect::PublicApiOperation::UnblockExecutable);
    EXPECT_EQ(bridge.requests[1].audit->operation, ah::ActionHistoryOperation::Unbanned);
}

TEST_F(ExecutablesService, HashesThatNameNoStoredModuleAreRefusedWithTheirReason)
{
    struct Case
    {
        const char* sha1;
        const char* sha256;
        grpc::StatusCode code;
        const char* message;
    };
    // A filled SHA-256 field decides the answer, even beside a good SHA-1: a well-formed one is
    // unimplemented and a malformed one is invalid. Only when it is empty is the SHA-1 judged,
    // first by its form and then by the lookup, which the last row reaches and fails.
    const Case cases[] = {
        {"", "", grpc::StatusCode::INVALID_ARGUMENT, "hash value must be provided"},
        {kSha1, kSha256, grpc::StatusCode::UNIMPLEMENTED, "blocking by sha-256 is not supported yet."},
        {"", kSha256, grpc::StatusCode::UNIMPLEMENTED, "blocking by sha-256 is not supported yet."},
        // A SHA-256 field that holds no SHA-256: too short, a SHA-1, a character that is no digit.
        {kSha1, "ab", grpc::StatusCode::INVALID_ARGUMENT, "hash value must be valid sha-256"},
        {"", kSha1, grpc::StatusCode::INVALID_ARGUMENT, "hash value must be valid sha-256"},
        {kSha1, "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdeg", grpc::StatusCode::INVALID_ARGUMENT,
         "hash value must be valid sha-256"},
        {"0123", "", grpc::StatusCode::INVALID_ARGUMENT, "hash value must be valid sha-1"},
        // A SHA-256 in the SHA-1 field, or one digit short of a SHA-1.
        {kSha256, "", grpc::StatusCode::INVALID_ARGUMENT, "hash value must be valid sha-1"},
        {"0123456789abcdef0123456789abcdef012345678", "", grpc::StatusCode::INVALID_ARGUMENT,
         "hash value must be valid sha-1"},
        // The right length with a character that is no digit.
        {"0123456789abcdef0123456789abcdef0123456z", "", grpc::StatusCode::INVALID_ARGUMENT,
         "hash value must be valid sha-1"},
        {kSha1, "", grpc::StatusCode::NOT_FOUND, "Module not found"},
    };
    for (const Case& c : cases)
    {
        am1::BlockExecutableByHashRequest request;
        request.set_hash_sha1(c.sha1);
        request.set_hash_sha2_256(c.sha256);
        am1::BlockExecutableByHashResponse response;
        const grpc::Status status = service.BlockExecutableByHash(&context, &request, &response);
        EXPECT_EQ(status.error_code(), c.code) << c.sha1;
        EXPECT_EQ(status.error_message(), c.message) << c.sha1;
    }
    // Covers the whole table at once: not one of the refused requests was passed on to the public
    // API.
    EXPECT_TRUE(bridge.requests.empty());

    // Here the lookup goes from hash to id, the other way round from the test by uuid. Finding id
    // 42 only proves that the module is stored: what is sent is the hash itself, marked as sha1.
    modules->script.answer("getModuleIdByHash", std::optional<std::int64_t>(42));
    bridge.answer(204, "");
    am1::UnblockExecutableByHashRequest request;
    request.set_hash_sha1(kSha1);
    am1::UnblockExecutableByHashResponse response;
    ASSERT_TRUE(service.UnblockExecutableByHash(&context, &request, &response).ok());
    ASSERT_EQ(bridge.requests.size(), 1u);
    EXPECT_EQ(bridge.requests[0].arguments.at(0).second, kSha1);
    EXPECT_EQ(bridge.requests[0].arguments.at(1).second, "?$idType=sha1");
}

TEST_F(ExecutablesService, ADatabaseThatStaysAwayIsAnInternalErrorAndNoChange)
{
    // A lookup that fails must not pass for a module that is not stored. With no answer scripted
    // the same request gives NOT_FOUND, but here it has to give INTERNAL.
    modules->script.refuse("getModuleHash");
    am1::BlockExecutableRequest block;
    block.set_executable_uuid(executableUuid(42));
    am1::BlockExecutableResponse blocked;
    const grpc::Status status = service.BlockExecutable(&context, &block, &blocked);
    EXPECT_EQ(status.error_code(), grpc::StatusCode::INTERNAL);
    // The caller gets a general text only; the log entry checked below names the operation that
    // failed.
    EXPECT_EQ(status.error_message(), "Internal error");
    EXPECT_TRUE(bridge.requests.empty());
    EXPECT_TRUE(log.contains("GRPC Block Module internal error"));
}

}  // namespace
