/*
 * Answers with the count header alone: makeReply runs the query function directly, makeBody writes
 * the summary, and the rows handed over are ignored.
 */
#include "web/grid/DbResultTotalCountSerializer.h"

#include "common/serialization/JsonSerializer.h"

namespace json_generator
{

std::string DbResultTotalCountSerializer::makeBody(const QueryResultSummary& summary)
{
    utils::JsonSerializer out(true);
    out.beginObject();
    writeCountHeader(out, summary);
    out.endObject();
    return out.takeText();
}

web::HttpReply DbResultTotalCountSerializer::makeReply(std::function<std::string()> body)
{
    return web::HttpReply::jsonReply(200, body());
}

}  // namespace json_generator
