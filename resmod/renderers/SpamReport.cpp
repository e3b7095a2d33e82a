/*
 * Turns a spam filter's comma-separated report and its list of rule scores into short reason
 * texts. parseSpamReport walks the report from front to back with a ReportReader, whose position
 * is shared by the steps, so their order is fixed. The read...Entry helpers turn blocklist entries
 * into BlocklistHits, the report's tail is summed, and the scores become ScorePairs. Hits and sum
 * then fill in for scores that are missing or add up to less than 100. The highest pairs are
 * formatted through templateText and formattedReason.
 */
#include "resmod/renderers/SpamReport.h"

#include <array>
#include <cstdlib>

#include "resmod/renderers/RendererTexts.h"
#include "resmod/texts/WideFormatter.h"

namespace resmod
{
namespace
{
// Longer tokens and address pieces are cut to this many units, not refused.
constexpr std::size_t kTokenUnits = 255;
constexpr std::size_t kMostReasons = 10;
// A longer template is dropped whole by templateText, whereas a finished text over
// kSpamReasonUnits is cut.
constexpr std::size_t kTemplateUnits = 128;
constexpr std::size_t kSpamReasonUnits = 255;

struct BlocklistHit
{
    std::u16string name;
    std::u16string listName;
    // The last address byte less 100, so 1 to 155. Among the hits of one kind, the highest code
    // decides which name the reason shows.
    std::uint32_t code;
};

struct ScorePair
{
    std::int32_t code;
    // Signed: a negative score selects other texts for code 1 and ranks behind the positive ones.
    std::int32_t score;
};

bool isBlank(char16_t unit)
{
    return unit == u' ' || unit == u'\t';
}

std::u16string_view withoutLeadingBlanks(std::u16string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    return text;
}

std::u16string_view prefix(std::u16string_view text, std::size_t units)
{
    return text.substr(0, std::min(text.size(), units));
}

// A decimal number as strtol reads it: an optional sign, then digits; anything else ends it.
std::int64_t decimalOf(std::u16string_view text)
{
    text = withoutLeadingBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == u'-' || text.front() == u'+'))
    {
        negative = text.front() == u'-';
        text.remove_prefix(1);
    }
    std::int64_t value = 0;
    for (const char16_t unit : text)
    {
        if (unit < u'0' || unit > u'9')
            break;
        // Clamping at each digit keeps value * 10 well inside 64 bits however long the number is,
        // and lets the result fit an int32 with either sign.
        value = std::min<std::int64_t>(value * 10 + (unit - u'0'), 0x7FFFFFFF);
    }
    return negative ? -value : value;
}

// Four '.'-separated numbers, each reduced to its low byte; none when a '.' is missing.
std::optional<std::array<std::uint8_t, 4>> dottedAddress(std::u16string_view text)
{
    std::array<std::uint8_t, 4> bytes{};
    for (std::size_t i = 0; i < 4; ++i)
    {
        const std::size_t dot = text.find(u'.');
        if (i < 3 && dot == std::u16string_view::npos)
            return std::nullopt;
        // An empty piece counts as 0, 256 also becomes 0, and -1 becomes 255. Text behind the
        // fourth number does no harm, since decimalOf stops at the first non-digit.
        bytes[i] = static_cast<std::uint8_t>(decimalOf(text.substr(0, dot)) & 0xFF);
        if (i < 3)
            text.remove_prefix(dot + 1);
    }
    return bytes;
}

bool isUsableAddress(const std::optional<std::array<std::uint8_t, 4>>& address)
{
    return address && (*address != std::array<std::uint8_t, 4>{}) && (*address)[3] > 100;
}

// A cursor that holds a view, so the report's text must outlive it. The position stays between 0
// and the text's size, which lets rest() call substr without an exception.
class ReportReader
{
public:
    explicit ReportReader(std::u16string_view text) : m_text(text) {}

    std::size_t position() const noexcept { return m_at; }
    void moveTo(std::size_t at) noexcept { m_at = std::min(at, m_text.size()); }
    bool atEnd() const noexcept { return m_at >= m_text.size(); }

    // Behind `count` commas, with text after the last; false otherwise.
    bool skipFields(std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i)
        {
            // Commas alone count here, although token() also ends at ';', so a field that contains
            // ';' is still one field.
            const std::size_t comma = m_text.find(u',', m_at);
            if (comma == std::u16string_view::npos)
                return false;
            m_at = comma + 1;
        }
        return m_at < m_text.size();
    }

    std::u16string_view token()
    {
        while (m_at < m_text.size() && isBlank(m_text[m_at]))
            ++m_at;
        if (m_at >= m_text.size())
            return {};
        // npos is the largest size_t, so min yields the nearer separator, or npos when neither
        // follows.
        const std::size_t end = std::min(m_text.find(u',', m_at), m_text.find(u';', m_at));
        const std::u16string_view found =
            m_text.substr(m_at, end == std::u16string_view::npos ? std::u16string_view::npos : end - m_at);
        // The position moves behind the whole token and its separator, even when the returned text
        // is cut.
        m_at = end == std::u16string_view::npos ? m_text.size() : end + 1;
        return prefix(found, kTokenUnits);
    }

    std::u16string_view rest() const { return m_text.substr(m_at); }

private:
    std::u16string_view m_text;
    std::size_t m_at = 0;
};

void readLocalEntry(std::u16string_view token, std::vector<BlocklistHit>& hits)
{
    token = withoutLeadingBlanks(token);
    const std::size_t firstColon = token.find(u':');
    if (firstColon == std::u16string_view::npos)
        return;
    const std::u16string_view name = prefix(token.substr(0, firstColon), 31);
    std::u16string_view afterName = withoutLeadingBlanks(token.substr(firstColon + 1));
    const std::size_t secondColon = afterName.find(u':');
    if (secondColon == std::u16string_view::npos || secondColon + 1 >= afterName.size())
        return;
    const std::u16string_view suffix = prefix(afterName.substr(0, secondColon), 63);
    // This cut covers the list name and its addresses together, so whatever lies past 63 units is
    // not read.
    const std::u16string_view listPart = prefix(afterName.substr(secondColon + 1), 63);
    const std::size_t dash = listPart.find(u'-');
    const std::u16string_view listName = prefix(listPart.substr(0, dash), 31);
    std::u16string_view addresses =
        dash == std::u16string_view::npos ? std::u16string_view() : listPart.substr(dash + 1);
    while (!addresses.empty())
    {
        const std::size_t blank = addresses.find(u' ');
        const auto address = dottedAddress(prefix(addresses.substr(0, blank), kTokenUnits));
        // prefix returns a view into the joined temporary string, which lives until the whole
        // push_back expression ends; by then the outer u16string has copied it.
        if (address && (*address)[0] == 62 && (*address)[3] > 100)
            hits.push_back({std::u16string(prefix(std::u16string(name) + std::u16string(suffix), kTokenUnits)),
                            std::u16string(listName), static_cast<std::uint32_t>((*address)[3] - 100)});
        if (blank == std::u16string_view::npos)
            break;
        addresses.remove_prefix(blank + 1);
    }
}

void readRealtimeEntry(std::u16string_view token, std::vector<BlocklistHit>& hits)
{
    const std::size_t firstDash = token.find(u'-');
    if (firstDash == std::u16string_view::npos || firstDash + 1 >= token.size())
        return;
    const std::u16string_view afterName = token.substr(firstDash + 1);
    const std::size_t secondDash = afterName.find(u'-');
    if (secondDash == std::u16string_view::npos)
        return;
    const std::u16string_view addressText = afterName.substr(secondDash + 1);
    const auto address = addressText.empty() ? std::nullopt : dottedAddress(addressText);
    if (!isUsableAddress(address))
        return;
    hits.push_back({std::u16string(prefix(token.substr(0, firstDash), 31)),
                    std::u16string(prefix(prefix(afterName.substr(0, secondDash), 63), 31)),
                    static_cast<std::uint32_t>((*address)[3] - 100)});
}

void readDnsEntry(std::u16string_view token, std::vector<BlocklistHit>& hits)
{
    const std::size_t marker = token.find(u"-dnsbl");
    const std::u16string_view name = prefix(token.substr(0, marker), 127);
    const std::u16string_view fromList = token.substr(marker + 1);
    const std::size_t dash = fromList.find(u'-');
    if (name.empty() || dash == std::u16string_view::npos)
        return;
    const std::u16string_view addressText = fromList.substr(dash + 1);
    const auto address = addressText.empty() ? std::nullopt : dottedAddress(addressText);
    if (!isUsableAddress(address))
        return;
    hits.push_back({std::u16string(name), std::u16string(fromList.substr(0, dash)),
                    static_cast<std::uint32_t>((*address)[3] - 100)});
}

std::u16string templateText(std::uint32_t textId)
{
    std::u16string text = localizedTextOrEmpty(textId, 0);
    return text.size() > kTemplateUnits ? std::u16string() : text;
}

// A template that cannot be formatted gives an empty text, so the reason still keeps its place in
// the result.
std::u16string formattedReason(std::u16string_view textTemplate, std::span<const FormatArgument> arguments)
{
    std::u16string text = formatWide(textTemplate, arguments).value_or(u"");
    text.resize(std::min(text.size(), kSpamReasonUnits));
    return text;
}
}  // namespace

// Codes 1 to 27 map in sequence to 0x0002000B to 0x00020025. The next three ids are the blocklist
// texts that parseSpamReport picks itself, so codes 28 and 29 continue behind them.
std::uint32_t spamReasonTextId(std::int32_t code) noexcept
{
    if (code >= 1 && code <= 27)
        return 0x0002000A + static_cast<std::uint32_t>(code);
    if (code == 28)
        return 0x00020029;
    if (code == 29)
        return 0x0002002A;
    return 0;
}

std::optional<std::vector<std::u16string>> parseSpamReport(std::u16string_view report, std::u16string_view scores,
                                                           bool single)
{
    ReportReader reader(report);
    if (report.empty() || !reader.skipFields(5))
        return std::nullopt;

    std::vector<BlocklistHit> local;
    std::vector<BlocklistHit> realtime;
    std::vector<BlocklistHit> dns;
    // Reads entries while `entry` takes them; then moves to where the fields after them are counted from.
    const auto readEntries = [&reader](auto entry) {
        bool first = true;
        while (true)
        {
            const std::size_t start = reader.position();
            const std::u16string_view token = reader.token();
            if (!entry(token))
            {
                // A token refused at once stands in the place of the list and stays consumed.
                // After at least one entry, the refused token is already the first of the
                // following fields, so the reader returns to it; otherwise the next skipFields
                // would count one field too many.
                if (!first)
                    reader.moveTo(start);
                return;
            }
            first = false;
        }
    };
    // A token with a marker counts as an entry even when it is malformed and adds no hit. At the
    // end of the report token() returns an empty text, which has no marker and so ends the loop.
    readEntries([&](std::u16string_view token) {
        if (token.find(u":.lbl") != std::u16string_view::npos)
            readLocalEntry(token, local);
        else if (token.find(u"-rbl") != std::u16string_view::npos)
            readRealtimeEntry(token, realtime);
        else
            return false;
        return true;
    });
    if (!reader.skipFields(3))
        return std::nullopt;
    readEntries([&](std::u16string_view token) {
        if (token.find(u"-dnsbl") == std::u16string_view::npos)
            return false;
        readDnsEntry(token, dns);
        return true;
    });

    // Adds the numbers between colons: "10:20:-5" gives 25. The code below tests just whether the
    // sum is zero.
    std::int64_t sum = 0;
    for (std::u16string_view rest = reader.rest(); !reader.atEnd() && !rest.empty();)
    {
        const std::size_t colon = rest.find(u':');
        sum += decimalOf(prefix(withoutLeadingBlanks(rest.substr(0, colon)), 7));
        if (colon == std::u16string_view::npos)
            break;
        rest.remove_prefix(colon + 1);
    }

    std::vector<ScorePair> pairs;
    std::int64_t magnitude = 0;
    for (std::u16string_view rest = scores; !rest.empty();)
    {
        const std::size_t comma = rest.find(u',');
        const std::u16string_view entry = prefix(withoutLeadingBlanks(rest.substr(0, comma)), 15);
        if (const std::size_t blank = entry.find(u' '); blank != std::u16string_view::npos)
        {
            const std::int64_t code = decimalOf(prefix(entry.substr(0, blank), 7));
            const std::int64_t score = decimalOf(entry.substr(blank + 1));
            // Other codes and zero scores are dropped and add nothing to magnitude.
            if (code >= 1 && code <= 29 && score != 0)
            {
                pairs.push_back({static_cast<std::int32_t>(code), static_cast<std::int32_t>(score)});
                magnitude += score < 0 ? -score : score;
            }
        }
        if (comma == std::u16string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    const bool anyHit = !local.empty() || !realtime.empty() || !dns.empty();
    if (!pairs.empty())
    {
        // Code 26 takes what the scores leave open up to 100. Scores "1 40,5 -20" have magnitude
        // 60, so {26, 40} is added.
        if (magnitude < 100 && sum != 0)
            pairs.push_back({26, static_cast<std::int32_t>(100 - magnitude)});
    }
    else if (anyHit)
        pairs.push_back({1, 100});
    else if (sum != 0)
        pairs.push_back({26, 100});
    if (pairs.empty())
        pairs.push_back({25, 100});

    // pairs holds at least one element by now and count does not exceed its size, so each round
    // below has an element to pick.
    const std::size_t count = single ? 1 : std::min(pairs.size(), kMostReasons);
    std::vector<std::u16string> texts;
    for (std::size_t i = 0; i < count; ++i)
    {
        auto best = pairs.begin();
        for (auto it = pairs.begin(); it != pairs.end(); ++it)
        {
            // The strict comparison keeps the earlier pair when scores are equal.
            if (it->score > best->score)
                best = it;
        }
        // Copied first, because erase invalidates best.
        const ScorePair pair = *best;
        pairs.erase(best);
        if (pair.code == 1 && anyHit)
        {
            // Realtime hits go before DNS hits, and those before local ones. The choice of textId
            // below repeats this order, so the two must change together.
            const std::vector<BlocklistHit>& hits = !realtime.empty() ? realtime : (!dns.empty() ? dns : local);
            const BlocklistHit* top = &hits.front();
            for (const BlocklistHit& hit : hits)
            {
                if (hit.code > top->code)
                    top = &hit;
            }
            const std::uint32_t textId =
                pair.score < 0 ? 0x00020029
                               : (!realtime.empty() ? 0x00020026 : (!dns.empty() ? 0x00020027 : 0x00020028));
            const std::u16string textTemplate = templateText(textId);
            texts.push_back(formattedReason(textTemplate, std::array{FormatArgument::of(std::u16string_view(top->name)),
                                                                     FormatArgument::of(pair.score)}));
            continue;
        }
        // Without a hit there is no name to insert, so code 1 gets a text that takes the score
        // alone.
        const std::uint32_t textId = pair.code == 1 && pair.score < 0 ? 0x0002002A : spamReasonTextId(pair.code);
        const std::u16string textTemplate = textId == 0 ? std::u16string() : templateText(textId);
        texts.push_back(formattedReason(textTemplate, std::array{FormatArgument::of(pair.score)}));
    }
    return texts;
}
}  // namespace resmod
