#include <set>
#include <string>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <gtest/gtest.h>

#include "proto/pbEvents/pbEvents.pb.h"

namespace
{

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;

void collect(const Descriptor* message, std::vector<const Descriptor*>& out, int& enums)
{
    out.push_back(message);
    enums += message->enum_type_count();
    for (int i = 0; i < message->nested_type_count(); ++i)
        collect(message->nested_type(i), out, enums);
}

struct Schema
{
    std::vector<const Descriptor*> messages;
    int enums = 0;
};

Schema schema()
{
    const FileDescriptor* file = pbEvents::EventLog::descriptor()->file();
    Schema s;
    s.enums = file->enum_type_count();
    for (int i = 0; i < file->message_type_count(); ++i)
        collect(file->message_type(i), s.messages, s.enums);
    return s;
}

// Wire compatibility with the agents rests on these properties; a careless edit of the schema
// (a new required field, a lost default, a renamed union) shows up here.
TEST(SchemaShapeTest, FileHolds108MessagesOneEnumAndNoOptions)
{
    const FileDescriptor* file = pbEvents::EventLog::descriptor()->file();
    EXPECT_EQ(file->package(), "pbEvents");
    EXPECT_EQ(file->syntax(), FileDescriptor::SYNTAX_PROTO2);
    ASSERT_EQ(file->dependency_count(), 1);
    EXPECT_EQ(file->dependency(0)->name(), "google/protobuf/timestamp.proto");
    EXPECT_EQ(file->options().SerializeAsString(), "");

    const Schema s = schema();
    EXPECT_EQ(s.messages.size(), 108u);
    EXPECT_EQ(s.enums, 1);
    const auto* flags = pbEvents::ProcessRecord::descriptor()->FindEnumTypeByName("Flags");
    ASSERT_NE(flags, nullptr);
    EXPECT_EQ(flags->value_count(), 5);
}

TEST(SchemaShapeTest, ExactlyFourRequiredFields)
{
    std::set<std::string> required;
    for (const Descriptor* message : schema().messages)
        for (int i = 0; i < message->field_count(); ++i)
            if (message->field(i)->is_required())
                required.insert(message->field(i)->full_name());
    EXPECT_EQ(required, (std::set<std::string>{"pbEvents.CloudRule.ruleUuid", "pbEvents.CloudRule.ruleDefinitionUuid",
                                               "pbEvents.GroupByTimeRecord.duration",
                                               "pbEvents.GroupByTimeAndComputersRecord.duration"}));
}

TEST(SchemaShapeTest, DeclaredDefaultsAndDeprecatedMarks)
{
    std::set<std::string> withDefault;
    std::set<std::string> deprecated;
    for (const Descriptor* message : schema().messages)
        for (int i = 0; i < message->field_count(); ++i)
        {
            const FieldDescriptor* field = message->field(i);
            if (field->has_default_value())
                withDefault.insert(field->full_name());
            if (field->options().deprecated())
                deprecated.insert(field->full_name());
        }
    EXPECT_EQ(withDefault, (std::set<std::string>{"pbEvents.SetTimestampRecord.isnormal",
                                                  "pbEvents.ProcessRecord.flags", "pbEvents.DllLoadRecord.fakeHash"}));
    for (const char* name :
         {"pbEvents.SetTimestampRecord.value", "pbEvents.SetTimestampRecord.isnormal",
          "pbEvents.Event.remoteThread_Deprecated", "pbEvents.ProcessRecord.sha1",
          "pbEvents.MetadataRecord.originEmailReceived", "pbEvents.ActionTakenRecord.actionType_Deprecated",
          "pbEvents.FirewallDetectionAlarmRecord.dstAddressV6", "pbEvents.MachineDataRecord.osVersionPart3_Deprecated"})
        EXPECT_EQ(deprecated.count(name), 1u) << name;
    EXPECT_EQ(deprecated.count("pbEvents.MetadataRecord.obs_subsystem"), 0u);
    EXPECT_EQ(deprecated.count("pbEvents.ProcessRecord.umid"), 0u);
}

TEST(SchemaShapeTest, UnionsKeepTheirWrittenNames)
{
    struct Case
    {
        const Descriptor* message;
        const char* oneof;
        int fields;
    };
    const Case cases[] = {
        {pbEvents::Event::descriptor(), "eventType", 78},
        {pbEvents::MetadataRecord::descriptor(), "moduleTypeMedatada", 2},
        {pbEvents::IpAddress::descriptor(), "address", 2},
        {pbEvents::DnsRecord_IpDnsReply::descriptor(), "address", 2},
        {pbEvents::RegistryRecord::descriptor(), "value", 3},
        {pbEvents::FirewallDetectionAlarmRecord::descriptor(), "srcAddress", 2},
        {pbEvents::FirewallDetectionAlarmRecord::descriptor(), "dstAddress", 2},
        {pbEvents::BlockedAddressAlarmRecord::descriptor(), "address", 2},
        {pbEvents::WinScheduledTaskRecord::descriptor(), "action", 2},
        {pbEvents::UserRemoteLogonRecord::descriptor(), "address", 2},
        {pbEvents::ActionParameterRecord::descriptor(), "parameter", 3},
        {pbEvents::ActionTakenRecord::descriptor(), "actionType", 1},
    };
    for (const Case& c : cases)
    {
        const auto* oneof = c.message->FindOneofByName(c.oneof);
        ASSERT_NE(oneof, nullptr) << c.message->name() << "." << c.oneof;
        EXPECT_EQ(oneof->field_count(), c.fields) << c.message->name() << "." << c.oneof;
    }
}

}  // namespace
