/*
 * Serves reputation lookups from an in-memory table that the constructor parses out of one
 * settings section. Each record sits in two hash indexes, one keyed by SHA-1 first and one by
 * SHA-256 first, so it can be found under either digest. Records start with a SHA-1 only; a lookup
 * that carries both digests rewrites the record to hold both, so even a lookup can change the
 * table. For that reason getCloudData takes the mutex and find expects its caller to hold it; the
 * constructor needs no lock, since no other thread has the object yet.
 */
#include "cloud/reputation/RepunetMock.h"

#include <cctype>
#include <climits>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/multi_index/global_fun.hpp>
#include <boost/multi_index/hashed_index.hpp>
#include <boost/multi_index/tag.hpp>
#include <boost/multi_index_container.hpp>
#include <fmt/format.h>

#include "cloud/reputation/CloudDataFunctions.h"
#include "common/config/ConfigurationManager.h"
#include "common/utils/HexText.h"

namespace cloudutils
{

namespace mock_detail
{

// The digests form the keys of both indexes, so in a stored record they may only change through
// modify, which moves the record to its new hash places.
struct MockRecord
{
    utils::UniqueModuleIdentifier identifier;
    CloudData data;
};

// The SHA-1 alone, or the SHA-256 alone when there is no SHA-1.
utils::UniqueModuleIdentifier sha1FirstKey(const MockRecord& record)
{
    if (record.identifier.sha1)
        return utils::UniqueModuleIdentifier(record.identifier.sha1, std::nullopt);
    return utils::UniqueModuleIdentifier(std::nullopt, record.identifier.sha256);
}

// The SHA-256 alone, or the SHA-1 alone when there is no SHA-256.
utils::UniqueModuleIdentifier sha256FirstKey(const MockRecord& record)
{
    // Loaded records have no SHA-256. Without the fallback they would all share one empty key in
    // this unique index, and just the first could be inserted.
    if (record.identifier.sha256)
        return utils::UniqueModuleIdentifier(std::nullopt, record.identifier.sha256);
    return utils::UniqueModuleIdentifier(record.identifier.sha1, std::nullopt);
}

// Empty tags: get and project pick an index by them, not by its position.
struct BySha1
{
};
struct BySha256
{
};

using MockTable = boost::multi_index_container<
    MockRecord,
    boost::multi_index::indexed_by<
        boost::multi_index::hashed_unique<
            boost::multi_index::tag<BySha1>,
            boost::multi_index::global_fun<const MockRecord&, utils::UniqueModuleIdentifier, &sha1FirstKey>,
            std::hash<utils::UniqueModuleIdentifier>>,
        boost::multi_index::hashed_unique<
            boost::multi_index::tag<BySha256>,
            boost::multi_index::global_fun<const MockRecord&, utils::UniqueModuleIdentifier, &sha256FirstKey>,
            std::hash<utils::UniqueModuleIdentifier>>>>;

}  // namespace mock_detail

using mock_detail::BySha1;
using mock_detail::BySha256;
using mock_detail::MockRecord;

namespace
{

constexpr const char* kMockSection = "MockRepunet";

const char* const kFormatError =
    "Invalid parameter in MockRepunet section. Expected format: <hash> || '*' = <age>, <reputation>, <status>, "
    "<volume>";

// Leading blanks, an optional sign, decimal digits; what follows the digits is ignored.
int parseMockNumber(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    std::size_t digits = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++digits)
    {
        value = value * 10 + (text[i] - '0');
        // The limit is checked on each digit so that a long digit string can't overflow value. One
        // more than INT_MAX passes here because "-2147483648" is valid; without the sign, the same
        // digits fail the range check after the loop.
        if (value > static_cast<long long>(INT_MAX) + 1)
            throw std::runtime_error("stoi argument out of range");
    }
    if (digits == 0)
        throw std::runtime_error("invalid stoi argument");
    if (negative)
        value = -value;
    if (value > INT_MAX || value < INT_MIN)
        throw std::runtime_error("stoi argument out of range");
    return static_cast<int>(value);
}

// Keeps empty parts: "1,2,,4" gives four parts, the third of which parseMockNumber then rejects,
// and a trailing comma gives one part more.
std::vector<std::string> splitMockValue(const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            return parts;
        start = comma + 1;
    }
}

std::string trimMockKey(const std::string& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

int mockHashNibble(char c)
{
    const int value = utils::findHexDigitValue(static_cast<unsigned char>(c));
    if (value < 0)
        throw std::runtime_error(fmt::format("Hash byte incorrect. Its value: '{}'", c));
    return value;
}

}  // namespace

struct RepunetMock::Table
{
    mock_detail::MockTable records;
};

RepunetMock::RepunetMock(const utils::ConfigurationManager& configuration) : m_table(std::make_unique<Table>())
{
    for (const auto& [rawKey, value] : configuration.getSectionEntries(kMockSection))
    {
        const std::vector<std::string> parts = splitMockValue(value);
        if (parts.size() != 4)
            throw std::runtime_error(kFormatError);
        const int age = parseMockNumber(parts[0]);
        const int reputation = parseMockNumber(parts[1]);
        const int status = parseMockNumber(parts[2]);
        const int volume = parseMockNumber(parts[3]);

        CloudData data;
        data.age = static_cast<std::uint32_t>(age);
        data.reputation = static_cast<std::uint32_t>(reputation);
        data.status = static_cast<std::uint32_t>(status);
        data.volume = static_cast<std::uint64_t>(static_cast<std::int64_t>(volume));

        const std::string key = trimMockKey(rawKey);
        if (key == "*")
        {
            // If more than one key trims to "*", the last one counts, unlike digests.
            m_wildcard = data;
            continue;
        }
        if (key.size() != 40)
            throw std::runtime_error(
                fmt::format("Hash size incorrect ({}) in RepunetMock section. Expected size : {}", key.size(), 40));
        utils::UniqueModuleIdentifier::Sha1Digest digest{};
        // Two hex digits make one byte, the high half first: "2F" is 2 * 16 + 15 = 47. The length
        // check above keeps both indexes inside key.
        for (std::size_t i = 0; i < digest.size(); ++i)
            digest[i] = static_cast<std::uint8_t>(mockHashNibble(key[2 * i]) * 16 + mockHashNibble(key[2 * i + 1]));
        const utils::UniqueModuleIdentifier identifier(digest, std::nullopt);
        // The first entry for a digest wins.
        if (!find(identifier))
            m_table->records.insert(MockRecord{identifier, data});
    }
}

// Defined here because Table is an incomplete type in the header, where unique_ptr could not
// delete it.
RepunetMock::~RepunetMock() = default;

std::optional<CloudData> RepunetMock::find(const utils::UniqueModuleIdentifier& identifier)
{
    auto& bySha1 = m_table->records.get<BySha1>();
    auto& bySha256 = m_table->records.get<BySha256>();

    // end() of the matching index stands for no hit; iterators of the two indexes can't be
    // compared with each other, so project converts them below.
    auto foundBySha256 = bySha256.end();
    if (identifier.sha256)
        foundBySha256 = bySha256.find(utils::UniqueModuleIdentifier(std::nullopt, identifier.sha256));
    auto foundBySha1 = bySha1.end();
    if (identifier.sha1)
        foundBySha1 = bySha1.find(utils::UniqueModuleIdentifier(identifier.sha1, std::nullopt));

    if (foundBySha1 == bySha1.end() && foundBySha256 == bySha256.end())
        return std::nullopt;

    auto record = foundBySha1 != bySha1.end() ? foundBySha1 : m_table->records.project<BySha1>(foundBySha256);
    // Example: the table holds {a, x} and {b}, and the query is {b, x}. The two hits differ, so
    // {a, x} is erased and {b} becomes {b, x}; a alone is unknown afterwards. Left in place, the
    // old record would collide on x in the modify below.
    if (foundBySha1 != bySha1.end() && foundBySha256 != bySha256.end() &&
        m_table->records.project<BySha1>(foundBySha256) != foundBySha1)
        bySha256.erase(foundBySha256);

    // Copied before modify, which erases the record if its new keys collide.
    const CloudData data = record->data;
    if (identifier.sha1 && identifier.sha256 && !(record->identifier == identifier))
    {
        // Known from now on under both digests; a collision with another record removes this one.
        bySha1.modify(record, [&identifier](MockRecord& r) { r.identifier = identifier; });
    }
    return data;
}

int RepunetMock::getCloudData(std::span<const utils::UniqueModuleIdentifier> modules, CloudDataMap& results)
{
    std::lock_guard lock(m_mutex);
    for (const utils::UniqueModuleIdentifier& module : modules)
    {
        std::optional<CloudData> data = find(module);
        // An unknown module takes the wildcard or default values without being added to the table.
        if (!data)
            data = m_wildcard ? *m_wildcard : defaultCloudData();
        // try_emplace leaves an entry that results already has for the module unchanged.
        results.try_emplace(module, *data);
    }
    return 0;
}

std::size_t RepunetMock::size() const
{
    std::lock_guard lock(m_mutex);
    return m_table->records.size();
}

}  // namespace cloudutils
