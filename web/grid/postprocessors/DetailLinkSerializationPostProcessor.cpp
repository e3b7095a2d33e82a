/*
 * Builds a link for each row by walking the URL template once. Text between tokens is copied as it
 * is, and each token is replaced by the escaped cell of the column it names. The finished link is
 * appended to the row as a new item.
 */
#include "web/grid/postprocessors/DetailLinkSerializationPostProcessor.h"

#include <regex>

#include "common/http/UrlEscape.h"
#include "web/grid/postprocessors/PostProcessorSupport.h"

namespace serialization_pp
{

namespace detail_link_detail
{

// A cell written as a JSON-ish quoted string loses its quotes: all leading and trailing ones go, and
// the doubled inner ones become single.
std::string unquoted(const std::string& cell)
{
    // The two ends are trimmed before the inner pairs are joined: ""a""b"" is first cut to a""b
    // and then becomes a"b.
    std::size_t begin = 0;
    std::size_t end = cell.size();
    while (begin < end && cell[begin] == '"')
        ++begin;
    while (end > begin && cell[end - 1] == '"')
        --end;
    std::string text;
    text.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i)
    {
        text.push_back(cell[i]);
        if (cell[i] == '"' && i + 1 < end && cell[i + 1] == '"')
            ++i;
    }
    return text;
}

std::string onDetailLinkTemplateToken(const std::vector<SerializedItem>& items, const std::smatch& match)
{
    const std::string name = match[1].str();
    const auto position = findItem(items, name);
    // A token that names no column of the row is replaced by its bare name, without braces or
    // escaping.
    if (!position)
        return name;
    const std::string& cell = items[*position].value;
    const bool json = match[2].matched && match[2].str() == "json";
    // Unquoting has to come before escaping, because it looks for literal quote characters. A
    // suffix other than "json" has no effect.
    return utils::escapeUrl(json ? unquoted(cell) : cell);
}

}  // namespace detail_link_detail

DetailLinkSerializationPostProcessor::DetailLinkSerializationPostProcessor(const IParamsSource& parameters)
    : m_columnName(parameters.getString("columnName")), m_urlTemplate(parameters.getString("urlTemplate"))
{
}

bool DetailLinkSerializationPostProcessor::process(std::vector<SerializedItem>& items)
{
    if (m_columnName.empty() || m_urlTemplate.empty())
        return false;
    // Braces around anything but word characters, such as {a-b}, do not match and stay in the
    // link.
    static const std::regex token(R"(\{(\w+):?(\w+)?\})");
    std::string link;
    auto copied = m_urlTemplate.cbegin();
    for (auto it = std::sregex_iterator(m_urlTemplate.cbegin(), m_urlTemplate.cend(), token);
         it != std::sregex_iterator(); ++it)
    {
        const std::smatch& match = *it;
        link.append(copied, match[0].first);
        link += detail_link_detail::onDetailLinkTemplateToken(items, match);
        // The copy position moves past the token. Matching runs over the template and not over the
        // link, so braces inside a cell are never expanded.
        copied = match[0].second;
    }
    link.append(copied, m_urlTemplate.cend());
    items.push_back(SerializedItem{m_columnName, std::move(link), true});
    return true;
}

}  // namespace serialization_pp
