// Whole conditions become SQL: comparators ask their provider's translator for the joins and the
// column and put their value in through the translations of rules/sql.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db/statements/SqlStatementsHandler.h"
#include "rules/conditions/LogicalAnd.h"
#include "rules/conditions/LogicalNot.h"
#include "rules/conditions/PropertyComparator.h"
#include "rules/sql/IRulesPropertiesProvidersSQLTranslator.h"
#include "rules/sql/SqlJoinBuilder.h"
#include "tests/rules/conditions/FakePropertiesProvider.h"
#include "tests/rules/sql/SqlTranslationTestSupport.h"

using events::PrefixedPath;

namespace
{

using Op = rules::EComparisonOperator;

// Property 0 is the process's command line, property 1 its image path in parts; both need the
// event's process join. Records what it was asked.
class ProcessColumnsTranslator : public rules::IRulesPropertiesProvidersSQLTranslator
{
public:
    explicit ProcessColumnsTranslator(const rules::ISqlTranslationContext* context) : m_context(context) {}

    // The join text does not depend on the property index, so two comparators of one rule return
    // the same string twice. The conversion test relies on that.
    std::vector<std::string> getPropertyTableJoinStatement(unsigned, rules::EOperationType operation) override
    {
        lastOperation = operation;
        return {rules::eventProcessJoin("processes", rules::ESqlJoinType::Left)};
    }
    // The translator only says where the value is stored. The comparator passes in a callback that
    // turns this access, with the context it carries, into the finished condition.
    std::string getPropertyConditionStatement(unsigned propertyIndex, const rules::SqlComparatorCallback& comparator,
                                              rules::EOperationType) override
    {
        if (propertyIndex == 0)
            return comparator({rules::CaseInsensitiveTextAccess{"event_processes.commandLine", ""}, m_context});
        return comparator(
            {rules::PathAccess{"event_processes.kind", "event_processes.dir", std::string("event_processes.file")},
             m_context});
    }

    // Static because the factory gives each translator away in a unique_ptr, so the test has no
    // instance to ask. The value persists between tests, which is why the check on it follows
    // directly after a conversion.
    static inline rules::EOperationType lastOperation = rules::EOperationType::InvalidOperation;

private:
    const rules::ISqlTranslationContext* m_context;
};

class ComparatorConversionTest : public ::testing::Test
{
protected:
    ComparatorConversionTest()
    {
        // A new translator is made on each call and keeps the pointer to the context it was called
        // with, so that context has to live as long as the translator is used.
        provider.translatorFactory = [](const rules::ISqlTranslationContext* context) {
            return std::make_unique<ProcessColumnsTranslator>(context);
        };
    }

    // The SQL Server catalogue and quoting explain the N'...' literals expected below. The context
    // refers to this member and the connection, so it is declared after both.
    dbc::SqlStatementsHandler catalogue{dbc::EDbmsType_MicrosoftSQL,
                                        std::filesystem::path(VQ_SOURCE_DIR) / "db/data/statements"};
    sqltest::SqlServerQuotingConnection connection;
    sqltest::TestSqlContext context{catalogue, connection};
    vqtest::FakePropertiesProvider provider{u"ProcessInfo",
                                            {{u"CommandLine", rules::PT_String}, {u"ImagePath", rules::PT_Path}}};
};

TEST_F(ComparatorConversionTest, ConditionTreeBecomesJoinsAndConditions)
{
    // Conditions refer to each other by their position in the table, so the order of the push_back
    // calls is part of the rule: 2 negates 0, and 3 joins 1 and 2. Inserting an entry earlier
    // would shift these ids.
    rules::ConditionTable table;
    table.push_back(std::make_unique<rules::PropertyComparator<rules::PT_String, Op::Contains>>(
        &provider, 0, std::u16string(u"-enc")));
    table.push_back(std::make_unique<rules::PropertyComparator<rules::PT_Path, Op::Ends>>(
        &provider, 1, PrefixedPath(0, u"\\powershell.exe")));
    table.push_back(std::make_unique<rules::LogicalNot>(0));
    table.push_back(std::make_unique<rules::LogicalAnd>(std::vector<rules::ConditionId>{1, 2}));

    // Conversion starts at the root, entry 3, and reaches the other entries through the table. The
    // operation is handed down unchanged to the translator, which records it.
    const rules::RuleSqlStatements sql =
        table[3]->convertToSqlStatements(table, rules::EOperationType::CreateProcess, &context);
    EXPECT_EQ(ProcessColumnsTranslator::lastOperation, rules::EOperationType::CreateProcess);
    // Each comparator's joins are appended; the statement builder keeps each text once.
    const std::string processJoin = rules::eventProcessJoin("processes", rules::ESqlJoinType::Left);
    EXPECT_EQ(sql.joins, (std::vector<std::string>{processJoin, processJoin}));
    ASSERT_EQ(sql.conditions.size(), 1u);
    // The path value ends up as a comparison on the file column alone, without its backslash. The
    // extra parentheses come from the nested conversions and are part of the exact text compared
    // here.
    EXPECT_EQ(sql.conditions[0], "(((event_processes.file LIKE N'%powershell.exe' ESCAPE '@'))) AND "
                                 "(NOT (event_processes.commandLine LIKE N'%-enc%' ESCAPE '@'))");
}

TEST_F(ComparatorConversionTest, InListsAndRefusalsPassThrough)
{
    rules::PropertyComparator<rules::PT_String, Op::In> in(&provider, 0, rules::WideTextSet{u"b", u"a'"});
    // The table may stay empty because a comparator refers to no other condition.
    rules::ConditionTable table;
    const rules::RuleSqlStatements sql =
        in.convertToSqlStatements(table, rules::EOperationType::InvalidOperation, &context);
    ASSERT_EQ(sql.conditions.size(), 1u);
    // Each value of the list becomes its own parenthesised equality, joined with OR. The
    // apostrophe in a' is doubled inside the literal, so its closing quote makes three in a row.
    EXPECT_EQ(sql.conditions[0], "(event_processes.commandLine = N'a''') OR (event_processes.commandLine = N'b')");

    // The refusal arises in the path type and must reach the caller of convertToSqlStatements with
    // its text unchanged.
    rules::PropertyComparator<rules::PT_Path, Op::IsEmpty> empty(&provider, 1, PrefixedPath());
    EXPECT_EQ(sqltest::refusal(
                  [&] { empty.convertToSqlStatements(table, rules::EOperationType::InvalidOperation, &context); }),
              "PropertyType<PT_Path>: toSqlComparator not implemented!");

    // A component without a translator refuses the rule with its name.
    vqtest::FakePropertiesProvider untranslatable{u"ScheduledTask", {{u"Name", rules::PT_String}}};
    rules::PropertyComparator<rules::PT_String, Op::Is> name(&untranslatable, 0, std::u16string(u"x"));
    EXPECT_EQ(sqltest::refusal(
                  [&] { name.convertToSqlStatements(table, rules::EOperationType::InvalidOperation, &context); }),
              "Translator for provider ScheduledTask is not implemented!");
}

}  // namespace
