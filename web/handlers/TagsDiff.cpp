#include "web/handlers/TagsDiff.h"

#include <algorithm>

#include "common/json/JsonObject.h"

namespace web
{

TagsDiff getTagsDiff(const utils::JsonValuePtr& body)
{
    TagsDiff diff;
    diff.added = utils::JsonObject::get(body, "added")->asStringVector();
    diff.removed = utils::JsonObject::get(body, "removed")->asStringVector();
    return diff;
}

bool anyContainsComma(const std::vector<std::string>& texts)
{
    return std::any_of(texts.begin(), texts.end(),
                       [](const std::string& text) { return text.find(',') != std::string::npos; });
}

}  // namespace web
