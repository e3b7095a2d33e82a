// Translated texts: rule texts, tag names, MITRE technique names and translation resources.
#include "db/access/ContentTranslationsDataAccess.h"

#include <boost/uuid/uuid.hpp>
#include <cstddef>
#include <cstdint>
#include <fmt/format.h>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/reporting/IReporting.h"
#include "common/utils/TextConversion.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/Statement.h"
#include "db/access/ITranslationResources.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlIdentifier.h"
#include "db/statements/SqlTransaction.h"

namespace da
{

namespace
{

constexpr std::size_t kContentRowsPerStatement = 1000;
constexpr std::string_view kTranslationStagingTable = "translation_resources_new";
// The languages that have texts: EN_US, JA_JP, UK_UA and ZH_CN.
constexpr std::int64_t kTranslatedLanguageCount = 4;

// Writes rows as multi-row value lists, at most kContentRowsPerStatement per statement; nothing for no rows.
template <typename Row, typename Render>
void writeContentValues(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                        ESqlStatement statement, const std::vector<Row>& rows, Render render)
{
    if (rows.empty())
        return;
    auto plain = connection.createStatement();
    std::string values;
    std::size_t inChunk = 0;
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        if (inChunk > 0)
            values += ',';
        values += '(';
        values += render(rows[i]);
        values += ')';
        if (++inChunk == kContentRowsPerStatement || i + 1 == rows.size())
        {
            plain->executeUpdate(statements.formatStatement(statement, dbc::SqlFragment(values)));
            values.clear();
            inChunk = 0;
        }
    }
}

std::string contentGuidLiteral(const boost::uuids::uuid& guid)
{
    std::string text = "0x";
    for (std::uint8_t byte : guid)
        text += fmt::format("{:02X}", byte);
    return text;
}

}  // namespace

void ContentTranslationsDataAccess::updateRuleLocalizationBatch(const std::vector<da::RuleLocalization>& localizations)
{
    retrySqlCall([&](dbc::Connection* connection) {
        writeContentValues(*connection, statements(), dbc::sqlStatement<"INSERT_VALUES_INTO_RULE_LOCALIZATION">(),
                           localizations, [&](const da::RuleLocalization& row) {
                               return fmt::format("{},{},{},{}", contentGuidLiteral(row.ruleGuid), row.part,
                                                  row.languageIndex,
                                                  connection->quoteString(utils::toUtf8(row.text), '\''));
                           });
        return true;
    });
}

void ContentTranslationsDataAccess::updateTagsLocalization(
    const std::vector<da::RuleTagSingleLocalization>& localizations)
{
    retrySqlCall([&](dbc::Connection* connection) {
        std::unordered_map<std::u16string, std::int32_t> tagIds;
        auto rows = connection->createStatement()->executeQuery(
            statements().getStatement(dbc::sqlStatement<"GET_ALL_TAGS_INFO">()));
        while (rows && rows->next())
            tagIds.emplace(utils::toWide(rows->getString(1)), rows->getInt32(0));
        if (tagIds.empty())
        {
            reporting().debug("No tags to update translations for");
            return true;
        }
        std::vector<std::pair<std::int32_t, const da::RuleTagSingleLocalization*>> known;
        for (const auto& localization : localizations)
        {
            auto tag = tagIds.find(localization.tagName);
            if (tag != tagIds.end())
                known.emplace_back(tag->second, &localization);
        }
        writeContentValues(*connection, statements(), dbc::sqlStatement<"INSERT_UPDATE_RULE_TAGS_LOCALIZATION">(),
                           known, [&](const std::pair<std::int32_t, const da::RuleTagSingleLocalization*>& row) {
                               return fmt::format("{},{},{}", row.first, row.second->languageIndex,
                                                  connection->quoteString(utils::toUtf8(row.second->text), '\''));
                           });
        return true;
    });
}

void ContentTranslationsDataAccess::updateMitreTechniques(const std::vector<da::MitreField>& techniques)
{
    retrySqlCall([&](dbc::Connection* connection) {
        writeContentValues(*connection, statements(), dbc::sqlStatement<"INSERT_VALUES_INTO_MITRE_TECHNIQUES">(),
                           techniques, [&](const da::MitreField& row) {
                               return fmt::format("{},{}", connection->quoteString(row.id, '\''),
                                                  connection->quoteString(row.name, '\''));
                           });
        return true;
    });
}

std::vector<std::int64_t> ContentTranslationsDataAccess::getPresentTranslationResources()
{
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<std::int64_t> ids;
        auto rows = connection->createStatement()->executeQuery(
            statements().getStatement(dbc::sqlStatement<"GET_PRESENT_TRANSLATION_RESOURCES">()));
        if (rows)
            if (auto count = rows->rowCount())
                ids.reserve(*count);
        while (rows && rows->next())
            ids.push_back(rows->getInt64(0));
        return ids;
    });
}

bool ContentTranslationsDataAccess::wasNewLanguageAdded()
{
    return retrySqlCall([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_LANGUAGES_COUNT">()));
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return false;
        const bool fewer = rows->getInt64(0) < kTranslatedLanguageCount;
        while (rows->next())
        {
        }
        return fewer;
    });
}

void ContentTranslationsDataAccess::updateTranslations(const std::vector<da::TranslationResource>& resources)
{
    static const std::string kTables[] = {"translation_resources"};
    retrySqlCallRecreatingTables(
        [&](dbc::Connection* connection) {
            auto plain = connection->createStatement();
            plain->execute(statements().formatStatement(dbc::sqlStatement<"RECREATE_TRANSLATION_RESOURCE_TABLE">(),
                                                        dbc::SqlIdentifier(kTranslationStagingTable)));
            std::string values;
            std::size_t inChunk = 0;
            // The staging table takes the rows in chunks; the stored table changes in one transaction.
            for (std::size_t i = 0; i < resources.size(); ++i)
            {
                const auto& row = resources[i];
                if (inChunk > 0)
                    values += ',';
                values +=
                    fmt::format("({},{},{})", row.resourceId, row.language, connection->quoteString(row.text, '\''));
                if (++inChunk == kContentRowsPerStatement || i + 1 == resources.size())
                {
                    plain->executeUpdate(statements().formatStatement(dbc::sqlStatement<"INSERT_VALUES">(),
                                                                      dbc::SqlIdentifier(kTranslationStagingTable),
                                                                      dbc::SqlFragment(values)));
                    values.clear();
                    inChunk = 0;
                }
            }
            dbc::SqlTransaction transaction(statements(), *connection, reporting());
            plain->execute(statements().formatStatement(dbc::sqlStatement<"UPDATE_TRANSLATIONS">(),
                                                        dbc::SqlIdentifier(kTranslationStagingTable)));
            transaction.commit();
            return true;
        },
        kTables, 1);
}

void ContentTranslationsDataAccess::ensureTranslatorResource(std::int64_t resourceId)
{
    if (!translationResources())
        return;
    translationResources()->ensureResource(
        resourceId, [this, resourceId](const std::vector<da::TranslationResource>& rows) {
            auto connection = getConnection();
            auto prepared = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"INSERT_TRANSLATION_RESOURCE">()));
            for (const auto& row : rows)
            {
                prepared->setInt64(0, resourceId);
                prepared->setInt32(1, row.language);
                prepared->setString(2, row.text);
                prepared->executeUpdate();
            }
        });
}

}  // namespace da
