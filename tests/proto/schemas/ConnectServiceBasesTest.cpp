// The generated bases of the nine cloud connect services, registered as they are in a bare gRPC server over TLS
// on 127.0.0.1: a Python client built from the same schema files calls every method and gets UNIMPLEMENTED with
// an empty message, and a request that does not parse never reaches a method.
#include <gtest/gtest.h>

#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "quillet/application_management/v1/applications.grpc.pb.h"
#include "quillet/application_management/v1/executables.grpc.pb.h"
#include "quillet/incident_management/v1/detections.grpc.pb.h"
#include "quillet/incident_management/v2/detection_groups.grpc.pb.h"
#include "quillet/incident_management/v2/detections.grpc.pb.h"
#include "quillet/incident_management/v2/edr_rule_exclusions.grpc.pb.h"
#include "quillet/incident_management/v2/edr_rules.grpc.pb.h"
#include "quillet/os_integration/v1/processes.grpc.pb.h"
#include "services/connect/korvan_connect_quillet_envelope.grpc.pb.h"
#include "support/FileText.h"
#include "support/LocalTlsFiles.h"
#include "support/TempDir.h"

namespace
{

namespace quillet = korvan::quillet;

// Runs the command and returns what it printed, or fails the test when it does not end well.
std::string connectClientOutput(const std::string& command)
{
    // The command goes through the shell, so its arguments must arrive quoted. The pipe carries
    // standard output only.
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
    {
        ADD_FAILURE() << "cannot run " << command;
        return {};
    }
    std::string output;
    char buffer[4096];
    // A read may fill just part of the buffer, so only the bytes received are appended; zero ends
    // the loop.
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, got);
    // pclose waits for the child and gives its exit status. It comes after the pipe is drained, so
    // the client can finish writing, and a failure shows everything it printed.
    EXPECT_EQ(::pclose(pipe), 0) << command << "\n" << output;
    return output;
}

}  // namespace

TEST(ConnectServiceBases, EveryMethodOfTheNineBasesAnswersUnimplementedToAPythonClient)
{
    vqtest::TempDir dir("vq-connect-bases");
    vqtest::LocalTlsFiles tls(dir.path());
    // The server does not own the registered services, so they are declared before it and
    // destroyed after it. No method is overridden, which leaves the generated default that answers
    // UNIMPLEMENTED.
    quillet::os_integration::v1::Processes::Service processes;
    quillet::incident_management::v1::Detections::Service detectionsV1;
    quillet::incident_management::v2::Detections::Service detectionsV2;
    quillet::incident_management::v2::DetectionGroups::Service groups;
    quillet::incident_management::v2::EdrRules::Service rules;
    quillet::incident_management::v2::EdrRuleExclusions::Service exclusions;
    quillet::application_management::v1::Applications::Service applications;
    quillet::application_management::v1::Executables::Service executables;
    korvan::connect::common::Transmission::Service transmission;

    grpc::SslServerCredentialsOptions options;
    // The pair takes the private key first and the certificate second.
    options.pem_key_cert_pairs.push_back({vqtest::readFile(tls.key()), vqtest::readFile(tls.certificate())});
    grpc::ServerBuilder builder;
    int port = 0;
    // Port 0 lets the system choose a free port. The number is written to the variable when the
    // server starts, so it can be used only after BuildAndStart.
    builder.AddListeningPort("127.0.0.1:0", grpc::SslServerCredentials(options), &port);
    for (grpc::Service* service :
         std::initializer_list<grpc::Service*>{&processes, &detectionsV1, &detectionsV2, &groups, &rules, &exclusions,
                                               &applications, &executables, &transmission})
        builder.RegisterService(service);
    const std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
    ASSERT_NE(server, nullptr);
    ASSERT_GT(port, 0);

    // The call blocks until the client has ended, while the server answers on its own threads.
    // Paths are in single quotes for the shell.
    const std::string output = connectClientOutput(
        std::string("/usr/bin/python3 '") + VQ_SOURCE_DIR "/tests/proto/schemas/connect_client.py' '" VQ_PROTOC "' '" +
        VQ_SOURCE_DIR "/proto' '" + dir.path().string() + "' '" + tls.ca() + "' " + std::to_string(port));
    server->Shutdown();

    std::istringstream lines(output);
    std::string path;
    std::string code;
    std::map<std::string, int> unimplemented;
    std::vector<std::string> others;
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream words(line);
        std::string message;
        // A line is a path, a status code and the rest as message. The rest keeps its leading
        // space, so a message of blanks only counts as empty.
        words >> path >> code;
        std::getline(words, message);
        if (code == "UNIMPLEMENTED" && message.find_first_not_of(' ') == std::string::npos)
            ++unimplemented[path];
        else
            others.push_back(line);
    }
    // The map counts distinct paths. Its size is checked before the lookups below, because
    // operator[] would add a missing path with a count of 0.
    EXPECT_EQ(unimplemented.size(), 41u) << output;
    EXPECT_EQ(unimplemented["/korvan.quillet.incident_management.v2.EdrRules/GetEdrRule"], 1);
    EXPECT_EQ(unimplemented["/korvan.connect.common.Transmission/SendServiceRequest"], 1);
    EXPECT_EQ(unimplemented["/korvan.quillet.os_integration.v1.Processes/KillProcessByPid"], 1);
    // The request that is not UTF-8 is refused before any method runs.
    ASSERT_EQ(others.size(), 1u) << output;
    // rfind with position 0 tests for a prefix, so the text after INTERNAL is free. GetEdrRule
    // appears twice in the output: once well formed, counted above, and once here.
    EXPECT_EQ(others[0].rfind("/korvan.quillet.incident_management.v2.EdrRules/GetEdrRule INTERNAL", 0), 0u)
        << others[0];
}
