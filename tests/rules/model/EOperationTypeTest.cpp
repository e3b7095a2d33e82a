/*
 * Checks the conversion between operation names and their numeric values in both directions, and
 * that the condition table has room for exactly the operations the enum counts.
 */
#include "rules/model/EOperationType.h"

#include <gtest/gtest.h>

#include <string>

#include "rules/model/OperationConditionTable.h"

namespace
{

using rules::EOperationType;

TEST(EOperationType, NamesAndTheirValues)
{
    struct Case
    {
        std::u16string_view name;
        int value;
    };
    // Case is ignored and some values have a second name, while a name that is not recognised
    // gives 50. Spaces are not trimmed. The last entry holds the Kelvin sign, which Unicode folds
    // to k, but the lookup does not treat it as one.
    const Case cases[] = {
        {u"WriteFile", 0},
        {u"CreateProcess", 11},
        {u"LoadDLL", 13},
        {u"loaddll", 13},
        {u"pedrop", 12},
        {u"ModuleDrop", 12},
        {u"CREATEREMOTETHREAD", 14},
        {u"PnPDeviceDisconnected", 45},
        {u"FileWrite", 50},
        {u"", 50},
        {u" WriteFile", 50},
        {u"ProcessStart", 50},
        {u"ScheduledTas\u212AAdded", 50},
    };
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<int>(rules::operationTypeFromName(c.name)), c.value) << c.value;
}

TEST(EOperationType, EveryNamedValueReadsBackAndTheOthersAreUnknown)
{
    // Values 0 to 45 have names that read back to the same value. From 46 on, the name is Unknown.
    for (int value = 0; value <= 255; ++value)
    {
        const auto type = static_cast<EOperationType>(value);
        const std::u16string_view name = rules::operationTypeName(type);
        if (value < 46)
        {
            EXPECT_TRUE(rules::isRuleOperation(type));
            EXPECT_NE(name, u"Unknown");
            EXPECT_EQ(rules::operationTypeFromName(name), type) << value;
        }
        else
        {
            EXPECT_FALSE(rules::isRuleOperation(type));
            EXPECT_EQ(name, u"Unknown") << value;
        }
    }
    // The table's size must follow the enum when an operation is added.
    EXPECT_EQ(static_cast<std::size_t>(EOperationType::OperationCount),
              rules::OperationConditionTable::operationTypeCount);
}

}  // namespace
