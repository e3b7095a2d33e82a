/*
 * The filters that an incident list request carries are built here and compared in protobuf text
 * form. A list starts with one fixed filter, and the add methods append to it, translating the
 * server's operators, status numbers and tick counts into the service's own. Input that cannot be
 * expressed has one of two results: the filter is left out, or an exception is thrown with the
 * list unchanged. The tests fix which input leads to which.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include <google/protobuf/text_format.h>

#include "cloud/incidents/IncidentFilterList.h"
#include "common/utils/UuidText.h"

namespace
{

namespace ki = kelvo_incidents;
using ki::IntegerOperator;
using ki::StringOperator;

// The filters after the default one, in text form.
std::string addedText(const ki::IncidentFilterList& list)
{
    // The loop starts at 1 because entry 0 is the default filter, which has a test of its own.
    // Single-line mode leaves a space after the last field, hence the space before each semicolon
    // in the expected texts.
    std::string text;
    for (std::size_t i = 1; i < list.filters.size(); ++i)
    {
        std::string one;
        google::protobuf::TextFormat::Printer printer;
        printer.SetSingleLineMode(true);
        printer.PrintToString(list.filters[i], &one);
        text += one + ";";
    }
    return text;
}

// The field and the operator are compared as plain numbers, so a renumbering in the schema would
// show here. The accessor is operator_ because protobuf adds an underscore to names that are C++
// keywords.
TEST(IncidentFilterList, StartsWithTheConsoleFilterAlone)
{
    const auto list = ki::defaultIncidentFilters();
    ASSERT_EQ(list.filters.size(), 1u);
    EXPECT_EQ(list.filters[0].field(), 12);
    EXPECT_EQ(list.filters[0].operator_(), 0);
    ASSERT_EQ(list.filters[0].value_size(), 1);
    EXPECT_TRUE(list.filters[0].value(0).bool_value());
}

TEST(IncidentFilterList, EachAddAppendsItsFilterOrNothing)
{
    const auto tenant = utils::parseUuid("c3c3c3c3-0000-4000-8000-000000000003");
    // An expected text without an operator means the operator with number 0, which the text form
    // omits; EQ is such a case. An int_value of 0 is still printed because it is a member of a
    // oneof.
    struct Case
    {
        const char* name;
        std::function<void(ki::IncidentFilterList&)> add;
        std::string expected;
    };
    // Statuses are translated: the server's 5 goes out as 0 and its 7 as 5. Times are ticks, ten
    // million to the second, cut to whole seconds: 15'000'000 becomes 1, and a time before 1970
    // becomes an empty time, that is 0. A nil tenant adds nothing as an ordinary filter but is
    // sent as the nil UUID by the exact one.
    const Case cases[] = {
        {"noop name", [](auto& l) { l.addNameFilter(StringOperator::Noop, "x"); }, ""},
        // The name is field 0, which the text form leaves out.
        {"like name", [](auto& l) { l.addNameFilter(StringOperator::LIKE, "x"); },
         "value { string_value: \"x\" } operator: OP_HAS_SUBSTRING ;"},
        {"not like assignee", [](auto& l) { l.addAssigneeFilter(StringOperator::NOTLIKE, "a"); },
         "field: INCIDENT_FIELD_ASSIGNEE value { string_value: \"a\" } operator: OP_NOT_HAS_SUBSTRING ;"},
        {"status NE", [](auto& l) { l.addStatusFilter(IntegerOperator::NE, 4); }, ""},
        {"status deleted", [](auto& l) { l.addStatusFilter(IntegerOperator::EQ, 5); },
         "field: INCIDENT_FIELD_STATUS value { int_value: 0 } ;"},
        {"status waiting", [](auto& l) { l.addStatusFilter(IntegerOperator::GE, 7); },
         "field: INCIDENT_FIELD_STATUS value { int_value: 5 } operator: OP_GEQ ;"},
        {"devices", [](auto& l) { l.addDevicesCountFilter(IntegerOperator::LE, 3); },
         "field: INCIDENT_FIELD_DEVICES_COUNT value { int_value: 3 } operator: OP_LEQ ;"},
        {"time created", [](auto& l) { l.addTimeCreatedFilter(IntegerOperator::GE, 15'000'000); },
         "field: INCIDENT_FIELD_TIME_CREATED value { time_value { seconds: 1 } } operator: OP_GEQ ;"},
        {"time before 1970", [](auto& l) { l.addLastUpdatedFilter(IntegerOperator::LE, -1); },
         "field: INCIDENT_FIELD_LAST_UPDATED value { time_value { } } operator: OP_LEQ ;"},
        {"no tags", [](auto& l) { l.addTagsFilter({}); }, "field: INCIDENT_FIELD_TAGS operator: OP_IN ;"},
        {"nil tenant", [](auto& l) { l.addTenantFilter({}); }, ""},
        {"tenant", [&](auto& l) { l.addTenantFilter(tenant); },
         "field: INCIDENT_FIELD_TENANT_ID value { string_value: \"c3c3c3c3-0000-4000-8000-000000000003\" } ;"},
        {"nil exact tenant", [](auto& l) { l.addExactTenantFilter({}); },
         "field: INCIDENT_FIELD_TENANT_ID_EXACT value { string_value: \"00000000-0000-0000-0000-000000000000\" } ;"},
        {"author LIKE", [](auto& l) { l.addAuthorFilter(StringOperator::LIKE, "no uuid"); }, ""},
    };
    for (const Case& c : cases)
    {
        // Each case gets a new list, so the text shows what a single call added.
        auto list = ki::defaultIncidentFilters();
        c.add(list);
        EXPECT_EQ(addedText(list), c.expected) << c.name;
    }
}

// The group's UUID is given in braces and upper case, so it must be recognised by value and not by
// its spelling. EQ then becomes a membership test over the group's members, and NE becomes OP_NEQ
// with the member's id.
TEST(IncidentFilterList, AnAuthorNamingTheVirtualUserSelectsItsMembers)
{
    const auto member = utils::parseUuid("d4d4d4d4-0000-4000-8000-000000000004");
    ki::VirtualUserGroup group{utils::parseUuid("e5e5e5e5-0000-4000-8000-000000000005"), {member}};
    const std::string braced = "{E5E5E5E5-0000-4000-8000-000000000005}";

    auto list = ki::defaultIncidentFilters();
    // The list holds a pointer to the group, which must therefore outlive the calls that add
    // filters.
    list.virtualUser = &group;
    list.addAuthorFilter(StringOperator::EQ, braced);
    list.addAuthorFilter(StringOperator::NE, braced);
    EXPECT_EQ(addedText(list),
              "field: INCIDENT_FIELD_AUTHOR value { string_value: \"d4d4d4d4-0000-4000-8000-000000000004\" } "
              "operator: OP_IN ;field: INCIDENT_FIELD_AUTHOR value { string_value: "
              "\"d4d4d4d4-0000-4000-8000-000000000004\" } operator: OP_NEQ ;");

    // With no members there is nothing to put in the group's place, so the author is filtered as
    // an ordinary user, with the text passed on as it was given, braces included.
    group.memberUuids.clear();
    auto plain = ki::defaultIncidentFilters();
    plain.virtualUser = &group;
    plain.addAuthorFilter(StringOperator::EQ, braced);
    EXPECT_EQ(addedText(plain), "field: INCIDENT_FIELD_AUTHOR value { string_value: \"" + braced + "\" } ;");

    // An exact match needs a UUID and throws without one, while LIKE with the same text adds
    // nothing. The size of 2 afterwards is the default filter and the one added before the throw.
    EXPECT_THROW(plain.addAuthorFilter(StringOperator::EQ, "no uuid"), std::runtime_error);
    EXPECT_EQ(plain.filters.size(), 2u);
}

TEST(IncidentFilterList, OperatorsOutsideTheEnumerationsThrow)
{
    auto list = ki::defaultIncidentFilters();
    try
    {
        // The cast makes a value that the enumeration does not have, as a number taken from a
        // request could be.
        list.addDevicesCountFilter(static_cast<IntegerOperator>(9), 1);
        ADD_FAILURE() << "no error";
    }
    catch (const std::logic_error& error)
    {
        EXPECT_EQ(std::string(error.what()), "Failed unknown integer operator conversion");
    }
    // The operator is converted before the filter is appended, or at least leaves no trace: only
    // the default filter is there after the throw.
    EXPECT_EQ(list.filters.size(), 1u);
    // Noop has no counterpart in the service, so the add methods have to deal with it before they
    // convert. The conversion itself treats it as an error.
    EXPECT_THROW(ki::toIntegerOperator(IntegerOperator::Noop), std::logic_error);
    EXPECT_THROW(ki::toStringOperator(StringOperator::Noop), std::logic_error);
    EXPECT_THROW(ki::toStringOperator(static_cast<StringOperator>(5)), std::logic_error);
}

}  // namespace
