// The event export records as the generated pool holds them before main: every file and message, the field
// annotations, the JSON names, and the wire form of the indicator log document.
#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/util/json_util.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ecs/korvan/v1/incident_indicator_log.pb.h"
#include "ecs/korvan/v1/triggering_event.pb.h"
#include "ecs/options.pb.h"

namespace
{

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::FileDescriptor;

std::string hex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char byte : bytes)
    {
        if (!text.empty())
            text.push_back(' ');
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0F]);
    }
    return text;
}

int countMessages(const Descriptor& message)
{
    int count = 1;
    for (int i = 0; i < message.nested_type_count(); ++i)
        count += countMessages(*message.nested_type(i));
    return count;
}

// The 41 files of records, by package, as the running program registers them.
const std::vector<std::string> kV8Files{
    "agent",  "as",     "cloud",   "code_signature", "container",       "destination",
    "device", "dll",    "ecs",     "email",          "event",           "file",
    "geo",    "group",  "hash",    "host",           "korvan_metadata", "network",
    "os",     "pe",     "process", "registry",       "related",         "rule",
    "source", "threat", "url",     "user",           "user_agent",      "volume"};
const std::vector<std::string> kKorvanFiles{
    "customer",           "executable",       "host", "identity",       "incident_indicator_log", "process",
    "remediation_action", "repunet_findings", "scan", "tovra_instance", "triggering_event"};

TEST(EcsSchema, EveryFileAndMessageIsInTheGeneratedPoolBeforeMain)
{
    const DescriptorPool& pool = *DescriptorPool::generated_pool();
    std::map<std::string, int> messages;
    auto count = [&](const std::string& path, const std::string& package) {
        // Looked up by name only: the program's code names no message of most of these files.
        const FileDescriptor* file = pool.FindFileByName(path);
        ASSERT_NE(file, nullptr) << path;
        EXPECT_EQ(file->package(), package) << path;
        EXPECT_EQ(file->syntax(), FileDescriptor::SYNTAX_PROTO3) << path;
        EXPECT_EQ(file->enum_type_count(), 0) << path;
        EXPECT_EQ(file->service_count(), 0) << path;
        for (int i = 0; i < file->message_type_count(); ++i)
            messages[package] += countMessages(*file->message_type(i));
    };
    for (const std::string& name : kV8Files)
        count("ecs/v8/" + name + ".proto", "ecs.v8");
    for (const std::string& name : kKorvanFiles)
        count("ecs/korvan/v1/" + name + ".proto", "ecs.korvan.v1");
    EXPECT_EQ(messages["ecs.v8"], 66);
    EXPECT_EQ(messages["ecs.korvan.v1"], 13);
    for (const char* name :
         {"ecs.korvan.v1.IncidentIndicatorLog", "ecs.korvan.v1.IncidentIndicatorLog.KorvanExtension", "ecs.v8.Threat",
          "ecs.v8.Threat.Indicator.Marking", "ecs.v8.Process.Parent.ProcessReference", "ecs.v8.Destination.Nat",
          "ecs.v8.Cloud.Project", "ecs.v8.Email.Attachment.File"})
        EXPECT_NE(pool.FindMessageTypeByName(name), nullptr) << name;
}

TEST(EcsSchema, AnnotationsAreReadThroughTheTypedExtensionsOfTheFieldOptions)
{
    const Descriptor* event = ecs::korvan::v1::TriggeringEvent::descriptor();
    const auto& data = event->FindFieldByName("data")->options();
    EXPECT_EQ(data.GetExtension(ecs::elastic_type), "flattened");
    const auto& argument = event->FindFieldByName("argument")->options();
    EXPECT_EQ(argument.GetExtension(ecs::elastic_type), "wildcard");
    EXPECT_TRUE(argument.GetExtension(ecs::multi_field));
    EXPECT_EQ(argument.GetExtension(ecs::elastic_multi_field_type), "match_only_text");
    // A field without annotations reads the extensions' defaults.
    const auto& id = event->FindFieldByName("id")->options();
    EXPECT_EQ(id.GetExtension(ecs::elastic_type), "");
    EXPECT_FALSE(id.GetExtension(ecs::multi_field));
    EXPECT_EQ(id.GetExtension(ecs::elastic_ignore_above), 0u);

    const DescriptorPool& pool = *DescriptorPool::generated_pool();
    EXPECT_EQ(pool.FindMessageTypeByName("ecs.v8.Url")
                  ->FindFieldByName("query")
                  ->options()
                  .GetExtension(ecs::elastic_ignore_above),
              2083u);
    EXPECT_EQ(pool.FindMessageTypeByName("ecs.v8.File")
                  ->FindFieldByName("drive_letter")
                  ->options()
                  .GetExtension(ecs::elastic_ignore_above),
              1u);
    EXPECT_TRUE(
        pool.FindMessageTypeByName("ecs.korvan.v1.Process")->FindFieldByName("first_seen")->options().deprecated());
    // Presence: every singular field is explicit, but the document's time and version.
    const Descriptor* log = ecs::korvan::v1::IncidentIndicatorLog::descriptor();
    EXPECT_FALSE(log->FindFieldByName("timestamp")->has_optional_keyword());
    EXPECT_FALSE(log->FindFieldByName("ecs")->has_optional_keyword());
    EXPECT_TRUE(log->FindFieldByName("agent")->has_optional_keyword());
}

TEST(EcsSchema, JsonKeysTheDocumentsTimeAndRemediationActionsByTheirOwnNames)
{
    ecs::korvan::v1::IncidentIndicatorLog document;
    document.mutable_timestamp()->set_seconds(1'700'000'000);
    document.mutable_korvan()->add_remediation_action()->set_name("kill");
    document.mutable_user_agent()->set_original("curl/8");
    document.mutable_korvan()->mutable_process()->set_dropped_executable_count(2);
    std::string json;
    ASSERT_TRUE(google::protobuf::util::MessageToJsonString(document, &json).ok());
    EXPECT_NE(json.find("\"@timestamp\":\"2023-11-14T22:13:20Z\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"remediation_actions\":[{\"name\":\"kill\"}]"), std::string::npos) << json;
    EXPECT_NE(json.find("\"user_agent\":{"), std::string::npos) << json;
    EXPECT_NE(json.find("\"dropped_executable_count\":2"), std::string::npos) << json;

    // A reader takes the field names too.
    ecs::korvan::v1::IncidentIndicatorLog read;
    ASSERT_TRUE(
        google::protobuf::util::JsonStringToMessage(
            R"({"timestamp":"2023-11-14T22:13:20Z","korvan":{"remediation_action":[{"name":"quarantine"}]}})", &read)
            .ok());
    EXPECT_EQ(read.timestamp().seconds(), 1'700'000'000);
    ASSERT_EQ(read.korvan().remediation_action_size(), 1);
    EXPECT_EQ(read.korvan().remediation_action(0).name(), "quarantine");
}

TEST(EcsSchema, WireFormOfTheIndicatorLogDocument)
{
    ecs::korvan::v1::IncidentIndicatorLog empty;
    EXPECT_TRUE(empty.IsInitialized());
    EXPECT_EQ(empty.SerializeAsString(), "") << "timestamp and ecs are not written while absent";

    struct Case
    {
        const char* what;
        void (*fill)(ecs::korvan::v1::IncidentIndicatorLog&);
        const char* bytes;
    };
    const Case cases[] = {
        {"an empty group is present", [](auto& d) { d.mutable_agent(); }, "8A 02 00"},
        {"a false flag that was set is written", [](auto& d) { d.mutable_korvan()->set_test_only(false); },
         "B2 02 02 58 00"},
        {"a zero count that was set is written", [](auto& d) { d.mutable_korvan()->set_aggregated_count(0); },
         "B2 02 03 A0 03 00"},
        {"fields in number order: timestamp, ecs, agent, korvan, container, korvan_metadata",
         [](auto& d) {
             d.mutable_korvan_metadata();
             d.mutable_container();
             d.mutable_korvan();
             d.mutable_agent();
             d.mutable_ecs();
             d.mutable_timestamp();
         },
         "0A 00 12 00 8A 02 00 B2 02 00 C2 03 00 FA 07 00"},
    };
    for (const Case& c : cases)
    {
        ecs::korvan::v1::IncidentIndicatorLog document;
        c.fill(document);
        const std::string bytes = document.SerializeAsString();
        EXPECT_EQ(hex(bytes), c.bytes) << c.what;
        ecs::korvan::v1::IncidentIndicatorLog decoded;
        ASSERT_TRUE(decoded.ParseFromString(bytes)) << c.what;
        EXPECT_EQ(decoded.SerializeAsString(), bytes) << c.what;
    }
    ecs::korvan::v1::IncidentIndicatorLog decoded;
    ASSERT_TRUE(decoded.ParseFromString(std::string("\x8A\x02\x00", 3)));
    EXPECT_TRUE(decoded.has_agent());
}

TEST(EcsSchema, UnknownFieldsSurviveAndInvalidUtf8FailsTheWholeDocument)
{
    // Field 3 of the document (not declared) and a present extension: the unknown field is written back after
    // the declared ones.
    const std::string withUnknown("\x1A\x01x\xB2\x02\x00", 6);
    ecs::korvan::v1::IncidentIndicatorLog document;
    ASSERT_TRUE(document.ParseFromString(withUnknown));
    EXPECT_EQ(hex(document.SerializeAsString()), "B2 02 00 1A 01 78");

    ecs::korvan::v1::IncidentIndicatorLog invalid;
    invalid.mutable_korvan()->set_object_uri("file:///\xFF");
    const std::string bytes = invalid.SerializeAsString();  // written as it is, only reported
    ecs::korvan::v1::IncidentIndicatorLog read;
    EXPECT_FALSE(read.ParseFromString(bytes));
}

}  // namespace
