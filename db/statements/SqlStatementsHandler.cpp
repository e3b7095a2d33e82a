/*
 * Builds the statement catalogue for one DBMS from JSON text, read from a file or passed in
 * directly. The constructor first makes an empty entry for every catalogue id; load then fills
 * them section by section, choosing the dialect's text, expanding its macros against the entries
 * stored so far and replacing the entry. An unknown name, a value of the wrong type or a failed
 * expansion throws out of the load. getStatement afterwards only indexes the filled entries.
 */
#include "db/statements/SqlStatementsHandler.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/json/JsonArray.h"
#include "common/json/JsonError.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "db/statements/ESqlStatement.h"
#include "db/statements/SqlMacros.h"

namespace dbc
{

SqlStatementsHandler::SqlStatementsHandler(EDbmsType dbms) : m_dbms(dbms)
{
    m_statements.reserve(dbc::kCatalogueStatementCount);
    // Entries are appended in ascending id order and ids outside the catalogue are skipped;
    // catalogueIndex must give the same positions.
    for (std::int32_t id = dbc::kFirstCatalogueStatement; id < dbc::kSqlStatementCount; ++id)
        if (dbc::isCatalogueStatement(id))
            m_statements.emplace_back(static_cast<ESqlStatement>(id), std::string());
}

SqlStatementsHandler::SqlStatementsHandler(EDbmsType dbms, const std::filesystem::path& statementsDirectory)
    : SqlStatementsHandler(dbms)
{
    const std::filesystem::path path = statementsDirectory / kFileName;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("Cannot open \"" + path.string() + "\" file");
    std::ostringstream text;
    text << in.rdbuf();
    load(text.str());
}

std::unique_ptr<SqlStatementsHandler> SqlStatementsHandler::fromText(EDbmsType dbms, std::string_view json)
{
    std::unique_ptr<SqlStatementsHandler> handler(new SqlStatementsHandler(dbms));
    handler->load(json);
    return handler;
}

// Returns a reference into the catalogue, not a copy. An entry the JSON did not mention answers
// with empty text.
const dbc::SqlRequest& SqlStatementsHandler::getStatement(ESqlStatement id) const
{
    const auto value = static_cast<std::int32_t>(id);
    if (!dbc::isCatalogueStatement(value))
    {
        // Outside the catalogue's range there is no text; answer an empty MISC request.
        static const dbc::SqlRequest none;
        return none;
    }
    return m_statements[dbc::catalogueIndex(value)];
}

void SqlStatementsHandler::load(std::string_view json)
{
    utils::JsonValuePtr root = utils::JsonValue::parseTextShared(json, true);
    if (!root->isObject())
        throw utils::JsonError("Root value is not an object");
    // Both sections are looked up before either is read, so a missing one is reported first.
    utils::JsonValuePtr macros = utils::JsonObject::get(root, "macros");
    utils::JsonValuePtr statements = utils::JsonObject::get(root, "statements");
    // Macros go first: a statement expanded before its fragment is stored would take in the
    // fragment's empty text.
    loadSection(*macros);
    loadSection(*statements);
}

void SqlStatementsHandler::loadSection(const utils::JsonValue& section)
{
    // Members are visited in byte order of their names; a macro sees only the entries stored before it.
    for (const auto& [name, value] : section.asObject().members())
    {
        const auto id = dbc::findSqlStatement(name);
        if (!id || !dbc::isCatalogueStatement(static_cast<std::int32_t>(*id)))
            throw std::invalid_argument("Unknown sql statement name to map an ESqlStatement value");
        // The text is expanded completely before the entry is replaced. A name that occurs in both
        // sections keeps the text of the later one, "statements".
        std::string text = dbc::expandSqlMacros(statementText(name, *value), *this);
        m_statements[dbc::catalogueIndex(static_cast<std::int32_t>(*id))] = dbc::SqlRequest(*id, std::move(text));
    }
}

std::string SqlStatementsHandler::statementText(const std::string& name, const utils::JsonValue& value) const
{
    if (value.isString())
    {
        const std::string& text = value.text();
        // Cuts from the first "--" to the end of this string, even inside a quoted literal. Array
        // elements are joined on one line, where a comment left in would swallow the elements
        // after it.
        const auto comment = text.find("--");
        return comment == std::string::npos ? text : text.substr(0, comment);
    }
    if (value.isObject())
    {
        utils::JsonValuePtr forDbms = value.asObject().find(dbmsTypeName(m_dbms));
        // No text for this DBMS is not an error; the result is empty. The chosen value may itself
        // be a string, an array or another object.
        return forDbms ? statementText(name, *forDbms) : std::string();
    }
    if (value.isArray())
    {
        std::string result;
        for (const utils::JsonValuePtr& element : value.asArray().elements())
        {
            result += statementText(name, *element);
            // Keeps the elements' words apart: ["SELECT a", "FROM t"] becomes "SELECT a FROM t ",
            // with the last space kept. The cast is needed because std::isspace is undefined for
            // negative char values.
            if (!result.empty() && !std::isspace(static_cast<unsigned char>(result.back())))
                result.push_back(' ');
        }
        return result;
    }
    throw utils::JsonError("Invalid statement " + name +
                           "; must be either a string, a json object or an array of strings");
}

}  // namespace dbc
