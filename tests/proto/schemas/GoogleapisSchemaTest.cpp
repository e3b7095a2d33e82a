// The googleapis files in the generated pool: the common-protos jar's where the build found it installed, our
// own copies where it did not, and always our own field behaviours, which know IDENTIFIER.
#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "google/api/annotations.pb.h"
#include "google/api/field_behavior.pb.h"
#include "google/rpc/status.pb.h"

namespace
{

// The java_package option written in a schema file's text, or the empty text.
std::string googleapisJavaPackage(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    const std::string content = text.str();
    std::smatch match;
    if (std::regex_search(content, match, std::regex(R"re(option\s+java_package\s*=\s*"([^"]*)")re")))
        return match[1];
    return {};
}

TEST(GoogleapisSchemas, ThePoolHoldsTheFilesTheBuildChose)
{
    const std::filesystem::path unpacked = std::filesystem::path(VQ_BINARY_DIR) / "googleapis";
    const std::filesystem::path own = std::filesystem::path(VQ_SOURCE_DIR) / "proto";
    for (const char* name : {"google/api/annotations.proto", "google/api/http.proto", "google/rpc/status.proto"})
    {
        SCOPED_TRACE(name);
        const google::protobuf::FileDescriptor* file =
            google::protobuf::DescriptorPool::generated_pool()->FindFileByName(name);
        ASSERT_NE(file, nullptr);
        const bool fromJar = std::filesystem::exists(unpacked / name);
        const std::string expected = googleapisJavaPackage(fromJar ? unpacked / name : own / name);
        // The jar's files name their Java package and ours name none: the option tells which file was compiled.
        EXPECT_EQ(file->options().java_package(), expected);
        if (fromJar)
            EXPECT_FALSE(expected.empty());
    }
}

TEST(GoogleapisSchemas, TheAnnotationsKeepTheirPublishedNumbers)
{
    EXPECT_EQ(google::api::http.number(), 72295728);
    EXPECT_EQ(google::api::field_behavior.number(), 1052);
    EXPECT_EQ(google::api::IMMUTABLE, 5);
    EXPECT_EQ(google::api::IDENTIFIER, 8);
    const google::protobuf::Descriptor* status = google::rpc::Status::descriptor();
    ASSERT_NE(status->FindFieldByName("details"), nullptr);
    EXPECT_EQ(status->FindFieldByName("code")->number(), 1);
    EXPECT_EQ(status->FindFieldByName("message")->number(), 2);
    EXPECT_EQ(status->FindFieldByName("details")->number(), 3);
}

}  // namespace
