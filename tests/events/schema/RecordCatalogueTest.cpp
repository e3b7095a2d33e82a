/*
 * Holds the handwritten catalogue of record cases against three outside witnesses: the protobuf
 * descriptor of the event union, a table of expected roles and event names, and the header files
 * of the model directory. The first two tests together pin the numbers 1 to 90, each being either
 * a case or reserved. The later tests look at what a case yields. An empty event name means that
 * there is no such event.
 */
#include <filesystem>
#include <set>
#include <string>

#include <google/protobuf/descriptor.h>
#include <gtest/gtest.h>

#include "events/schema/RecordCatalogue.h"
#include "proto/pbEvents/pbEvents.pb.h"

namespace
{

using bundle::RecordCatalogue;
using bundle::RecordRole;

// The catalogue is written by hand; the generated descriptor of the Event union is the other witness.
TEST(RecordCatalogueTest, MatchesEveryCaseOfTheEventUnion)
{
    const google::protobuf::Descriptor* event = pbEvents::Event::descriptor();
    const google::protobuf::OneofDescriptor* union_ = event->FindOneofByName("eventType");
    // Fatal, because the union is dereferenced on the next line.
    ASSERT_NE(union_, nullptr);
    // Equal counts close the gap the loop leaves: the loop proves that each catalogue entry is in
    // the union, the count that no union field is left out.
    ASSERT_EQ(static_cast<std::size_t>(union_->field_count()), RecordCatalogue::cases().size());

    for (const bundle::RecordCase& entry : RecordCatalogue::cases())
    {
        const google::protobuf::FieldDescriptor* field = event->FindFieldByNumber(entry.number);
        ASSERT_NE(field, nullptr) << entry.number;
        EXPECT_EQ(field->containing_oneof(), union_) << entry.number;
        EXPECT_EQ(field->name(), entry.field) << entry.number;
        // message_type() is null for a field of a scalar type, and then the name of the scalar
        // type is compared instead.
        const std::string type = field->message_type() ? field->message_type()->name() : field->type_name();
        EXPECT_EQ(type, entry.recordMessage) << entry.number;
        // Compares addresses, so find must hand out the element of the table itself. Two entries
        // with the same number could not both pass.
        EXPECT_EQ(RecordCatalogue::find(entry.number), &entry);
    }
}

TEST(RecordCatalogueTest, ReservedNumbersAreReservedInTheSchemaAndUnknownToTheCatalogue)
{
    const google::protobuf::Descriptor* event = pbEvents::Event::descriptor();
    std::set<int> reserved;
    // The end of a protobuf reserved range is exclusive, hence the strict comparison in the inner
    // loop.
    for (int i = 0; i < event->reserved_range_count(); ++i)
        for (int n = event->reserved_range(i)->start; n < event->reserved_range(i)->end; ++n)
            reserved.insert(n);
    const auto listed = RecordCatalogue::reservedNumbers();
    // Compared as sets, so neither the order of the list nor a repeated number matters.
    EXPECT_EQ(reserved, std::set<int>(listed.begin(), listed.end()));
    for (int n : listed)
        EXPECT_EQ(RecordCatalogue::find(n), nullptr) << n;
    // Every number from 1 to 90 is either a case or reserved.
    for (int n = 1; n <= 90; ++n)
        EXPECT_NE(RecordCatalogue::find(n) != nullptr, reserved.count(n) == 1) << n;
    EXPECT_EQ(RecordCatalogue::find(0), nullptr);
    EXPECT_EQ(RecordCatalogue::find(91), nullptr);
}

TEST(RecordCatalogueTest, RolesAndYieldedEvents)
{
    struct Case
    {
        int number;
        RecordRole role;
        const char* first;
        const char* second;
        bool definesProcess;
    };
    // Rows with the roles State, Unhandled and EndMarker have no event names. Of the rows here
    // only number 3 defines a process.
    const Case cases[] = {
        {1, RecordRole::State, "", "", false},
        {2, RecordRole::State, "", "", false},
        {29, RecordRole::State, "", "", false},
        {3, RecordRole::Record, "ReferencedModuleEvent", "", true},
        {9, RecordRole::Record, "ReferencedModuleEvent", "TcpIpEvent", false},
        {15, RecordRole::Record, "ReferencedModuleEvent", "FileIoReadWriteEvent", false},
        {25, RecordRole::Record, "ReferencedModuleEvent", "DllLoadEvent", false},
        {27, RecordRole::Record, "ReferencedModuleEvent", "ModuleDropEvent", false},
        {55, RecordRole::Record, "TcpIpProtocolIdentifiedEvent", "", false},
        {8, RecordRole::Record, "CodeInjectionEvent", "", false},
        {54, RecordRole::Record, "CodeInjectionEvent", "", false},
        {59, RecordRole::Record, "RuleHitCount", "", false},
        {81, RecordRole::Record, "RuleMatchedThresholdHitEvent", "", false},
        {16, RecordRole::Unhandled, "", "", false},
        {90, RecordRole::EndMarker, "", "", false},
    };
    for (const Case& c : cases)
    {
        const bundle::RecordCase* entry = RecordCatalogue::find(c.number);
        // Fatal, since entry is dereferenced below.
        ASSERT_NE(entry, nullptr) << c.number;
        EXPECT_EQ(entry->role, c.role) << c.number;
        EXPECT_EQ(entry->firstEvent, c.first) << c.number;
        EXPECT_EQ(entry->secondEvent, c.second) << c.number;
        EXPECT_EQ(entry->definesProcess, c.definesProcess) << c.number;
    }
    // Exactly the records of the union that yield events have a first event.
    for (const bundle::RecordCase& entry : RecordCatalogue::cases())
        EXPECT_EQ(entry.role == RecordRole::Record, !entry.firstEvent.empty()) << entry.number;
}

// The names of the catalogue are those of the event classes, each of which lives in a header named
// after it.
TEST(RecordCatalogueTest, YieldedEventsNameEventClassesOfTheModel)
{
    // The source tree is read at run time, so the directory compiled in as VQ_SOURCE_DIR must
    // exist where the test runs. Only the presence of the header is checked, not what it declares.
    const std::filesystem::path model = std::filesystem::path(VQ_SOURCE_DIR) / "events" / "model";
    for (const bundle::RecordCase& entry : RecordCatalogue::cases())
        for (std::string_view name : {entry.firstEvent, entry.secondEvent})
        {
            // An absent event would otherwise be looked up as a file called ".h".
            if (!name.empty())
            {
                EXPECT_TRUE(std::filesystem::exists(model / (std::string(name) + ".h"))) << name;
            }
        }
}

}  // namespace
