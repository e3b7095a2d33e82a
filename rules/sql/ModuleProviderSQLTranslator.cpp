/*
 * Translates module properties into joins and conditions over the modules and modules_statistics
 * tables. The join request finds the module by scope and operation, records its alias word in
 * m_alias and returns the clauses; the condition request builds column names from that word, so it
 * has to follow a join request for the same property. File origin is read from the statistics row
 * and the other supported properties from the module row, where type flag bits tell apart the
 * columns that PE and Mach-O modules share.
 */
#include "rules/sql/ModuleProviderSQLTranslator.h"

#include <fmt/format.h>

#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/sql/ISqlTranslationContext.h"
#include "rules/sql/SQLPropertyAccessStatement.h"
#include "rules/sql/SqlJoinBuilder.h"

namespace rules
{
namespace module_translator_detail
{

// Module type flag bits as the module rows keep them.
constexpr unsigned kFlagLibrary = 4;
constexpr unsigned kFlagNative = 8;
constexpr unsigned kFlagPe = 256;
constexpr unsigned kFlagMacho = 512;
constexpr unsigned kFlagElf = 1024;
// Any one of the bits 4, 4096 and 8192 is enough to count a module as a library.
constexpr unsigned kFlagLibrary2 = 4096;
constexpr unsigned kFlagLibrary3 = 8192;

// Both join paths refuse these indexes. The last test makes ModuleMachoIsProtected the highest
// index with an SQL form, so a property added after it is refused until this bound and the switch
// of the condition request are extended.
bool hasNoStoredForm(unsigned propertyIndex)
{
    return propertyIndex == ModuleDaysSinceLastNearMiss || propertyIndex == ModuleMachoSignerCns ||
           propertyIndex > ModuleMachoIsProtected;
}

std::string modulesJoin(const std::string& alias, const std::string& moduleColumn)
{
    return SqlJoinBuilder("modules", ESqlJoinType::Left)
        .alias(fmt::format("{}_modules", alias))
        .on("moduleId", moduleColumn)
        .build();
}

// The row is matched on both ids, with the client's id compared to groupId; matching on the module
// alone would bring in the rows of other groups.
std::string statisticsJoin(const std::string& alias, const std::string& clientColumn, const std::string& moduleColumn)
{
    return SqlJoinBuilder("modules_statistics", ESqlJoinType::Left)
        .alias(fmt::format("{}_modules_statistics", alias))
        .on("groupId", clientColumn)
        .on("moduleId", moduleColumn)
        .build();
}

// The text carries no parentheses of its own. With flag 4, stored flags of 260 give 4 > 0, which
// is true, while 256 gives 0 > 0, which is false.
std::string flagSet(const std::string& flags, unsigned flag)
{
    return fmt::format("{} & {} > 0", flags, flag);
}

}  // namespace module_translator_detail

// The base class gets two null pointers; the methods below build SQL text and read no module data
// through it.
template <class Tags, std::size_t N>
ModuleProviderSQLTranslator<Tags, N>::ModuleProviderSQLTranslator(const ISqlTranslationContext* context)
    : ModuleProvider<Tags, N>(nullptr, nullptr), m_context(context)
{
}

template <class Tags, std::size_t N>
std::vector<std::string> ModuleProviderSQLTranslator<Tags, N>::getPropertyTableJoinStatement(unsigned propertyIndex,
                                                                                             EOperationType operation)
{
    // A null context is treated as the event process scope, here and in processJoin.
    if (m_context != nullptr && m_context->conditionScope() == SqlConditionScope_Operation)
        return operationJoin(propertyIndex, operation);
    return processJoin(propertyIndex);
}

template <class Tags, std::size_t N>
std::vector<std::string> ModuleProviderSQLTranslator<Tags, N>::processJoin(unsigned propertyIndex)
{
    namespace detail = module_translator_detail;
    const bool parent = m_context != nullptr && m_context->conditionScope() == SqlConditionScope_ParentProcess;
    m_alias = parent ? "parent_event" : "event";
    if (detail::hasNoStoredForm(propertyIndex))
        throw UnsupportedRuleSyntax(
            "ModuleProviderSQLTranslator::getProcessPropertyTableJoinStatement unsupported translation");
    // Only the second-level join is returned in the process scopes, so the process row must
    // already be in the statement under event_processes or parent_event_processes.
    const std::string moduleColumn = fmt::format("{}_processes.moduleId", m_alias);
    if (propertyIndex == ModuleFileOrigin)
        return {detail::statisticsJoin(m_alias, fmt::format("{}_processes.clientId", m_alias), moduleColumn)};
    return {detail::modulesJoin(m_alias, moduleColumn)};
}

// Returns two clauses in a fixed order: the first reaches the row that holds the module id, and
// the second matches on that id, so swapping them would refer to a table not joined yet.
template <class Tags, std::size_t N>
std::vector<std::string> ModuleProviderSQLTranslator<Tags, N>::operationJoin(unsigned propertyIndex,
                                                                             EOperationType operation)
{
    namespace detail = module_translator_detail;
    std::string first;
    std::string moduleColumn;
    std::string clientColumn;
    switch (operation)
    {
    case EOperationType::ModuleDrop:
    case EOperationType::LoadDLL:
    case EOperationType::LoadDriver:
    case EOperationType::UnloadDriver:
        m_alias = "event_additional_module";
        first = additionalModuleJoin();
        moduleColumn = "events_additional_module.moduleId";
        // The client column matters for file origin alone. This branch takes it from the event
        // row, while the other two read it from the process row they join.
        clientColumn = "events.client";
        break;
    case EOperationType::CodeInjection:
    case EOperationType::WmiExecution:
        m_alias = "event_target";
        first = targetProcessJoin();
        moduleColumn = fmt::format("{}_processes.moduleId", m_alias);
        clientColumn = fmt::format("{}_processes.clientId", m_alias);
        break;
    // An operation without a module or target of its own is judged by the executable of the
    // process that caused the event, so no operation is refused here.
    default:
        m_alias = "event";
        first = eventProcessJoin("processes", ESqlJoinType::Left);
        moduleColumn = fmt::format("{}_processes.moduleId", m_alias);
        clientColumn = fmt::format("{}_processes.clientId", m_alias);
        break;
    }
    if (detail::hasNoStoredForm(propertyIndex))
        throw UnsupportedRuleSyntax(
            "ModuleProviderSQLTranslator::getOperationPropertyTableJoinStatement unsupported translation");
    if (propertyIndex == ModuleFileOrigin)
        return {first, detail::statisticsJoin(m_alias, clientColumn, moduleColumn)};
    return {first, detail::modulesJoin(m_alias, moduleColumn)};
}

// The operation is ignored because the join request has already turned it into m_alias. For a
// target process that word is event_target, and the columns are read from event_target_modules.
template <class Tags, std::size_t N>
std::string ModuleProviderSQLTranslator<Tags, N>::getPropertyConditionStatement(unsigned propertyIndex,
                                                                                const SqlComparatorCallback& comparator,
                                                                                EOperationType operation)
{
    namespace detail = module_translator_detail;
    (void)operation;
    const std::string m = fmt::format("{}_modules", m_alias);
    const std::string f = m + ".module_type_flags";
    const auto text = [&](const char* column) {
        return SQLPropertyAccessStatement{CaseInsensitiveTextAccess{fmt::format("{}.{}", m, column), ""}, m_context};
    };
    const auto scalar = [&](std::string column) {
        return SQLPropertyAccessStatement{ScalarAccess{std::move(column)}, m_context};
    };
    const auto predicate = [&](std::string expression) {
        return SQLPropertyAccessStatement{PredicateAccess{std::move(expression)}, m_context};
    };
    const auto binary = [&](const char* column) {
        return SQLPropertyAccessStatement{BinaryAccess{fmt::format("{}.{}", m, column)}, m_context};
    };
    // The PE and Mach-O meanings of a shared column are told apart by the type flags.
    const auto ofKind = [&](const std::string& condition, unsigned flag) {
        // The flag test is added after the comparator has produced its text, so a negated
        // comparison does not negate the kind. A "not equal" on the company name still requires
        // flag 256, and a module without that bit fails the condition instead of passing for lack
        // of a name.
        return fmt::format("({} AND {}_modules.module_type_flags & {} > 0)", condition, m_alias, flag);
    };
    // The three tests are joined by OR without outer parentheses, so each use below wraps the text
    // before combining it with AND or NOT.
    const std::string library =
        fmt::format("{} OR {} OR {}", detail::flagSet(f, detail::kFlagLibrary),
                    detail::flagSet(f, detail::kFlagLibrary2), detail::flagSet(f, detail::kFlagLibrary3));
    const std::string native = detail::flagSet(f, detail::kFlagNative);

    switch (propertyIndex)
    {
    case ModuleSignerName:
        return comparator(text("processSignerName"));
    case ModuleCompanyName:
        return ofKind(comparator(text("companyName")), detail::kFlagPe);
    case ModuleFileDescription:
        return ofKind(comparator(text("fileDescription")), detail::kFlagPe);
    case ModuleProductName:
        return ofKind(comparator(text("productName")), detail::kFlagPe);
    case ModuleFileVersion:
        return ofKind(comparator(text("fileVersion")), detail::kFlagPe);
    case ModuleProductVersion:
        return ofKind(comparator(text("productVersion")), detail::kFlagPe);
    case ModuleInternalName:
        return ofKind(comparator(text("internalFileName")), detail::kFlagPe);
    case ModuleOriginalFileName:
        return ofKind(comparator(text("originalFileName")), detail::kFlagPe);
    case ModulePackerName:
        return comparator(text("packerName"));
    case ModuleSfxName:
        return comparator(text("sfxName"));
    // Mach-O modules keep the signature id in companyName and the user id in fileDescription. Flag
    // 512 keeps these conditions from matching the PE texts stored in the same columns.
    case ModuleMachoSignatureId:
        return ofKind(comparator(text("companyName")), detail::kFlagMacho);
    case ModuleMachoUserId:
        return ofKind(comparator(text("fileDescription")), detail::kFlagMacho);
    case ModuleSha1:
        return comparator(binary("sha1"));
    case ModuleMd5:
        return comparator(binary("md5"));
    case ModuleSha256:
        return comparator(binary("sha256"));
    case ModuleSignatureType:
        return comparator(scalar(m + ".processSignType"));
    case ModuleWhitelist:
        return comparator(scalar(m + ".whitelistType"));
    case ModuleEmulationStatus:
        return ofKind(comparator(scalar(m + ".emulationStatus")), detail::kFlagPe);
    case ModuleFileSize:
        return comparator(scalar(m + ".fileSize"));
    // This is the one property read from modules_statistics, the table the join request brings in
    // for it in place of modules.
    case ModuleFileOrigin:
        return comparator(scalar(fmt::format("{}_modules_statistics.fileOrigin", m_alias)));
    // Native is tested first and excludes both other answers. Flags 260 (256 + 4) make a DLL, 256
    // alone an EXE, and 264 (256 + 8) is native and neither of the two.
    case ModuleIsDll:
        return comparator(predicate(fmt::format("(NOT {} AND ({}))", native, library)));
    case ModuleIsExe:
        return comparator(predicate(fmt::format("(NOT {} AND NOT ({}))", native, library)));
    case ModuleIsNative:
        return comparator(predicate(native));
    case ModuleIsMacho:
        return comparator(predicate(detail::flagSet(f, detail::kFlagMacho)));
    case ModuleIsElf:
        return comparator(predicate(detail::flagSet(f, detail::kFlagElf)));
    case ModuleIsPe:
        return comparator(predicate(detail::flagSet(f, detail::kFlagPe)));
    // The same column serves as the emulation status of PE modules, so the Mach-O flag decides
    // which meaning applies.
    case ModuleMachoIsProtected:
        return ofKind(comparator(scalar(m + ".emulationStatus")), detail::kFlagMacho);
    default:
        throw UnsupportedRuleSyntax(
            "ModuleProviderSQLTranslator::getProcessPropertyConditionStatement unsupported translation");
    }
}

// The member definitions live in this source file, so other translation units can link only
// against the combinations instantiated here; a new tag type or count needs its own line.
template class ModuleProviderSQLTranslator<SentivarModuleTags, 30>;
template class ModuleProviderSQLTranslator<SentivarModuleTags, 31>;

}  // namespace rules
