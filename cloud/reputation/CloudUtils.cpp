/*
 * Looks up module reputation in batches and builds the client that does it. getCloudData sorts
 * modules by the digests they have, a query is started and filled for each group that is not
 * empty, and sendWithRetries sends it and turns the reply's items into records. Queries are local
 * to a call; what threads share is the key index taken from the last reply and the count of
 * digests asked. createCloudUtils fills the process-wide protocol and transport settings first, in
 * a fixed order, then picks the mock, the unconfigured client or the real one.
 */
#include "cloud/reputation/CloudUtils.h"

#include "common/utils/HexText.h"

#include <chrono>
#include <random>

#include "cloud/reputation/CloudDataFunctions.h"
#include "cloud/reputation/CloudTransport.h"
#include "cloud/reputation/RepunetMock.h"
#include "cloud/reputation/UnconfiguredCloudUtils.h"
#include "cloud/reputation/VexornQuery.h"
#include "cloud/reputation/VexornSettings.h"
#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "common/threads/StopEvent.h"

namespace cloudutils
{

namespace
{

constexpr int kQueryNotStarted = 5000;
constexpr int kProtocolVersion = 2;
constexpr int kKindPing = 11;
constexpr int kKindSha1 = 13;
constexpr int kKindSha256 = 35;
constexpr std::uint8_t kSha256Tag = 255;
constexpr std::int32_t kCheckAttempts = 5;
constexpr std::int64_t kCloudTicksPerSecond = 10'000'000;
// Five attempts have nominal waits of 1, 4, 10 and 10 seconds between them. The cap applies before
// the jitter of half the delay either way, so a single wait can reach 15 seconds.
constexpr std::int64_t kFirstWait = 10'000'000;     // 1 s
constexpr std::int64_t kLongestWait = 100'000'000;  // 10 s
constexpr double kWaitMultiplier = 4.0;
constexpr double kWaitJitter = 0.5;

// The key our queries are authenticated with; the service derives the same token from it.
constexpr std::uint8_t kClientKey[20] = {0x4B, 0x76, 0x53, 0x65, 0x6E, 0x74, 0x69, 0x76, 0x61, 0x72,
                                         0x52, 0x65, 0x70, 0x75, 0x6E, 0x65, 0x74, 0x30, 0x30, 0x31};

// Decodes the item the query currently stands on. Fields 2, 3 and 4 must all be present and
// non-empty, or the whole record is the default one; a partly filled record is not built.
CloudData recordFromItem(const VexornQuery& query)
{
    const std::uint8_t* status = nullptr;
    const std::uint8_t* ageAndReputation = nullptr;
    const std::uint8_t* volume = nullptr;
    std::size_t size2 = 0, size3 = 0, size4 = 0;
    if (query.itemField(2, status, size2) != 0 || query.itemField(3, ageAndReputation, size3) != 0 ||
        query.itemField(4, volume, size4) != 0 || size2 == 0 || size3 == 0 || size4 == 0)
        return defaultCloudData();

    CloudData data;
    data.status = status[0];
    // Age and reputation are both taken from the same byte.
    data.age = vexornAgeDays(ageAndReputation[0]);
    data.reputation = vexornReputation(ageAndReputation[0]);
    data.volume = vexornVolume(volume[0]);
    // A first-seen time of 0 means none and leaves the timestamp absent. Otherwise seconds become
    // ticks: 86,400 gives 864,000,000,000.
    if (const std::int64_t firstSeen = query.itemFirstSeen(); firstSeen != 0)
        data.absoluteAgeTimestamp = utils::TimePoint(utils::Ticks(firstSeen * kCloudTicksPerSecond));
    return data;
}

}  // namespace

CloudUtils::CloudUtils(utils::ITimeSource& time, Waiter waiter) : m_time(time), m_wait(std::move(waiter))
{
    if (!m_wait)
        m_wait = [](std::int64_t ticks) { return utils::getStopEvent().waitFor(ticks); };
}

// Begins the query with the key index learnt from the latest reply, 0 before the first one, and
// announces the number of items. The caller must then add exactly that many digests.
int CloudUtils::startQuery(VexornQuery& query, int kind, std::size_t items)
{
    if (query.begin(kProtocolVersion, m_keyIndex.load(), kClientKey, sizeof kClientKey) != 0 ||
        query.prepareQuery(kind, static_cast<std::uint32_t>(items)) != 0)
        return kQueryNotStarted;
    return 0;
}

int CloudUtils::sendWithRetries(VexornQuery& query, std::int32_t attempts, const Group* group, CloudDataMap* results)
{
    std::mt19937 generator(std::random_device{}());
    std::int64_t current = kFirstWait;
    bool sent = false;
    for (std::int32_t attempt = 1; attempt <= attempts; ++attempt)
    {
        if (query.send())
        {
            sent = true;
            break;
        }
        // No wait follows the last attempt, as nothing would be sent after it.
        if (attempt == attempts)
            break;
        const std::int64_t delay = std::min(current, kLongestWait);
        const auto jitter = static_cast<std::int64_t>(static_cast<double>(delay) * kWaitJitter);
        // For a delay of 10,000,000 ticks the jitter is 5,000,000, so the wait falls between 0.5
        // and 1.5 seconds. The spread keeps clients that failed together from retrying together.
        const std::int64_t wait =
            delay - jitter + std::uniform_int_distribution<std::int64_t>(0, 2 * jitter)(generator);
        // Grows from the capped delay, not from the jittered wait, so the sequence stays
        // predictable and the value cannot go beyond 40 seconds.
        current = static_cast<std::int64_t>(static_cast<double>(delay) * kWaitMultiplier);
        // A true answer means the server is stopping; the call then returns the error of the send
        // that just failed.
        if (m_wait(wait))
            break;
    }
    if (!sent)
        return query.lastError();

    // Kept for queries started later, on whichever thread; the last reply to arrive wins.
    m_keyIndex.exchange(query.replyKeyIndex());
    // A connection check passes no group and is done here. A reply without items also counts as
    // success and adds no records.
    if (group == nullptr || results == nullptr || query.firstItem() != 0)
        return 0;
    std::size_t index = 0;
    // Items carry no digest here and are matched by position: the third item belongs to the third
    // module of the group. The digests must therefore be added in group order.
    do
    {
        // Items beyond the group are ignored; if fewer come, the remaining modules get no record.
        if (index >= group->size())
            break;
        results->try_emplace(*(*group)[index], recordFromItem(query));
        ++index;
    } while (query.nextItem() == 0);
    return 0;
}

// Each module in the group must have a SHA-256, since the digest is dereferenced unchecked. An
// empty group succeeds without sending anything.
int CloudUtils::queryBySha256(const Group& group, CloudDataMap& results)
{
    if (group.empty())
        return 0;
    VexornQuery query(m_time);
    if (startQuery(query, kKindSha256, group.size()) != 0)
        return kQueryNotStarted;
    for (const utils::UniqueModuleIdentifier* module : group)
        query.addSha256(module->sha256->data(), kSha256Tag, module->sha256->size());
    // Counted before sending, so failures count too, and a module asked again by SHA-1 is counted
    // twice.
    m_queriedHashes.fetch_add(static_cast<std::int64_t>(group.size()));
    return sendWithRetries(query, m_attempts, &group, &results);
}

int CloudUtils::queryBySha1(const Group& group, CloudDataMap& results)
{
    if (group.empty())
        return 0;
    VexornQuery query(m_time);
    if (startQuery(query, kKindSha1, group.size()) != 0)
        return kQueryNotStarted;
    for (const utils::UniqueModuleIdentifier* module : group)
        query.addSha1(module->sha1->data());
    m_queriedHashes.fetch_add(static_cast<std::int64_t>(group.size()));
    return sendWithRetries(query, m_attempts, &group, &results);
}

int CloudUtils::getCloudData(std::span<const utils::UniqueModuleIdentifier> modules, CloudDataMap& results)
{
    // The groups point into the caller's span, which must stay unchanged until the call returns.
    Group sha256Only, both, sha1Only;
    for (const utils::UniqueModuleIdentifier& module : modules)
    {
        // A module without any digest cannot be asked about.
        if (module.sha256 && module.sha1)
            both.push_back(&module);
        else if (module.sha256)
            sha256Only.push_back(&module);
        else if (module.sha1)
            sha1Only.push_back(&module);
    }

    // Every group is tried even when an earlier one failed, so the results hold whatever could be
    // fetched.
    const int resultA = queryBySha256(sha256Only, results);
    int resultB = queryBySha256(both, results);
    // The SHA-1 outcome replaces the SHA-256 error, so a successful second query clears it. The
    // first non-zero code, in the order of the groups, is returned.
    if (resultB != 0)
        resultB = queryBySha1(both, results);
    const int resultC = queryBySha1(sha1Only, results);
    if (resultA != 0)
        return resultA;
    if (resultB != 0)
        return resultB;
    return resultC;
}

int CloudUtils::checkConnection()
{
    VexornQuery query(m_time);
    if (startQuery(query, kKindPing, 0) != 0)
        return kQueryNotStarted;
    return sendWithRetries(query, kCheckAttempts, nullptr, nullptr);
}

std::int64_t CloudUtils::getQueriedHashesCount()
{
    return m_queriedHashes.load();
}

namespace
{

void applyPrivateServerKey(const utils::ConfigurationManager& configuration, IReporting& reporting)
{
    const auto text = configuration.findValue("RepunetConnection.PrivateServerPublicKey");
    if (!text)
        return;
    std::uint8_t key[32];
    // A text of any other length skips the loop and is reported as a failure.
    bool valid = text->size() == 64;
    for (std::size_t i = 0; valid && i < 32; ++i)
    {
        const int high = utils::findHexDigitValue(static_cast<unsigned char>((*text)[2 * i]));
        const int low = utils::findHexDigitValue(static_cast<unsigned char>((*text)[2 * i + 1]));
        valid = high >= 0 && low >= 0;
        // Two digits make one byte: "4B" gives 4 * 16 + 11 = 75. After a bad digit the byte is
        // meaningless, but the loop ends and the key is not used.
        key[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    if (valid && vexornSetCustomServerKey(key, sizeof key))
        reporting.info("Custom key for Private Repunet was applied");
    else
        reporting.error("Failed to load custom key for Private Repunet");
}

// A custom server name is enough by itself; otherwise the default server must be set to something
// other than the built-in host.
bool isServiceNamed()
{
    if (!vexornCustomServerName().empty())
        return true;
    const std::string host = vexornDefaultServer();
    return !host.empty() && host != kVexornDefaultHost;
}

}  // namespace

// Destroy the earlier client before calling this: its destructor clears the transport state that
// is filled here. The settings must be applied before the checks below, which read the server
// names and the TLS switch back.
std::unique_ptr<ICloudUtils> createCloudUtils(bool mock, const utils::ConfigurationManager& configuration,
                                              IReporting& reporting, utils::ITimeSource& time,
                                              CloudUtils::Waiter waiter)
{
    // One client at a time: what an earlier one set does not carry over.
    vexornResetSettings();
    setTransportState(reporting, &configuration);

    applyPrivateServerKey(configuration, reporting);
    if (const auto name = configuration.findValue("RepunetConnection.PrivateServerName"))
    {
        vexornSetCustomServerName(*name);
        reporting.info("Custom server name for Private Repunet was applied");
    }
    // Looked up first so that an absent option leaves the protocol layer's own default alone
    // instead of forcing TLS off.
    if (configuration.findValue("RepunetConnection.PrivateSslSupport"))
    {
        const bool ssl = configuration.getBoolAtPath("RepunetConnection.PrivateSslSupport", false);
        vexornSetSslEnabled(ssl);
        reporting.info("SSL communication option for Private Repunet was {}", ssl ? "enabled" : "disabled");
    }
    vexornSetDefaultServer(configuration.getStringAtPath("RepunetConnection.ServerName", kVexornDefaultHost),
                           configuration.getUShortAtPath("RepunetConnection.ServerPort", 0));
    // The mock is exempt, so test set-ups need not name a server.
    if (!mock && !isServiceNamed())
    {
        // The placeholder resolves nowhere: every query would fail, and log so, for as long as the server runs.
        reporting.info("Warning: the reputation service is not configured (set RepunetConnection.ServerName or "
                       "RepunetConnection.PrivateServerName): modules get no reputation, and the service is not "
                       "queried");
        resetTransportState();
        return std::make_unique<UnconfiguredCloudUtils>();
    }
    // Guards the steps that can throw, such as building the mock from malformed settings. The
    // exception is passed on after the cleanup.
    try
    {
        if (vexornIsSslEnabled())
            prepareTransportTls(reporting, &configuration,
                                configuration.findPathAtPath("RepunetConnection.TrustedCertificates").value_or(""));
        if (mock)
            return std::make_unique<RepunetMock>(configuration);
        return std::make_unique<CloudUtils>(time, std::move(waiter));
    }
    catch (...)
    {
        // No client comes out, so nothing would clear what the transport was given.
        resetTransportState();
        throw;
    }
}

}  // namespace cloudutils
