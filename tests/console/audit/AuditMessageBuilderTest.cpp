#include <gtest/gtest.h>

#include "console/audit/AuditMessageBuilder.h"

namespace
{

audit_log::AuditInfo auditEntry(std::int32_t kind, std::int32_t status,
                                std::vector<std::pair<std::string, std::string>> details)
{
    audit_log::AuditInfo entry;
    entry.action = kind;
    entry.result = status;
    entry.parameters = std::move(details);
    return entry;
}

}  // namespace

// Symbols in decimal were converted from the console's hexadecimal ids with Python.
TEST(AuditMessageBuilder, ConsoleMessageOfEachForm)
{
    struct Case
    {
        const char* name;
        audit_log::AuditInfo entry;
        std::uint64_t actionResourceId;
        std::string detail;
    };
    const std::uint64_t allOnes = 0xFFFFFFFFFFFFFFFF;
    const Case cases[] = {
        {"login with the user", auditEntry(1, 0, {{"User", "alice"}}), 0x071000000000044D,
         "ess(638648322;$$User$$=$$\"alice\"$$)"},
        {"login with an empty user", auditEntry(1, 0, {{"User", ""}}), 0x071000000000044D, "ess(638648367)"},
        {"unknown kind", auditEntry(0, 0, {{"User", "alice"}}), allOnes, ""},
        {"kind above the table", auditEntry(64, 0, {{"User", "alice"}}), allOnes, ""},
        {"negative kind", auditEntry(-1, 0, {}), allOnes, ""},
        {"escapes in a value, first pair of a name wins",
         auditEntry(40, 0, {{"Cmd", "echo $HOME\\x"}, {"Target", "pc-1"}, {"Cmd", "second"}}), 0x26110048,
         "ess(638648395;$$Cmd$$=$$\"echo \\$HOME\\\\x\"$$;$$Target$$=$$\"pc-1\"$$)"},
        {"three parameters in table order",
         auditEntry(46, 0, {{"Incident", "INC-7"}, {"ObjectName", "calc.exe"}, {"ObjectType", "Process"}}),
         0x07100000000004DB,
         "ess(638648404;$$ObjectType$$=$$\"Process\"$$;$$ObjectName$$=$$\"calc.exe\"$$;$$Incident$$=$$\"INC-7\"$$)"},
        {"forbidden remediation without its target", auditEntry(23, 1, {{"Remediation", "Kill"}}), 0x26110024,
         "ess(638648382;$$Resource$$=$$\"Remediations\"$$)"},
        {"forbidden setting change without its name", auditEntry(34, 1, {}), 0x26110020,
         "ess(638648382;$$Resource$$=$$\"Server Settings\"$$)"},
        {"failed setting change without its name", auditEntry(34, 2, {}), 0x26110020, "ess(638648367)"},
        {"setting change", auditEntry(34, 1, {{"Setting", "Server.Port"}}), 0x26110020,
         "ess(638648353;$$Setting$$=$$\"Server.Port\"$$)"},
        {"log download has the all-ones symbol", auditEntry(35, 0, {{"Target", "pc-2"}}), 0x26110024,
         "ess(18446744073709551615;$$Target$$=$$\"pc-2\"$$)"},
        {"comment added with the details the export gives it",
         auditEntry(48, 0, {{"Comment", "hello"}, {"Target", "INC-1"}}), 0x07100000000004DB, "ess(638648367)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto [id, detail] = audit_log::AuditMessageBuilder::build(c.entry);
        EXPECT_EQ(id, c.actionResourceId);
        EXPECT_EQ(detail, c.detail);
    }
}
