/*
 * Builds a binary request packet, sends it through a replaceable transport and accepts the reply
 * after a chain of checks. The order is begin, prepareQuery, the add calls for the kind, send, and
 * then firstItem, nextItem and the field readers. begin fills a 20-byte identity that framing
 * later copies into the header, while the add calls append items behind a reserved header.
 * finalize fills that header just before each exchange, since a refused key index changes the
 * identity. The outcome of each stage is left in m_status, which firstItem and nextItem check.
 */
#include "cloud/reputation/VexornQuery.h"

#include <chrono>
#include <cstring>
#include <new>

#include "cloud/reputation/CloudTransport.h"
#include "cloud/reputation/VexornSettings.h"
#include "common/utils/ITimeSource.h"
#include "corelib/runtime/Checksums.h"

namespace cloudutils
{

namespace
{

constexpr std::size_t kHeaderSize = 42;
constexpr std::size_t kReservedHeader = 48;  // header plus the six-byte payload head
constexpr std::size_t kExtraRoom = 1000;
constexpr int kStatusFailure = 5000;
constexpr int kStatusNoMemory = 7002;
constexpr int kStatusInvalidArgument = 7010;
constexpr int kStatusReplyInvalid = 7011;
constexpr int kStatusNotFramed = 7012;
constexpr int kStatusKeyIndexRefused = 7014;
constexpr int kStatusEmptyReply = 20028;
constexpr std::int64_t kServerTimeTolerance = 3601;
constexpr std::int64_t kSecondsFrom1970To2000 = 946'684'800;
// The domain of the built-in host, and the one that serves the newer SHA-256 queries.
constexpr const char* kSecondDomain = "n2.example";
// Length of "n1.example", the end of the built-in host; it has to follow any change to
// kVexornDefaultHost. A built-in host shorter than this would make substr throw in chooseHost.
constexpr std::size_t kDomainSuffixLength = 10;

struct KindShape
{
    int kind;
    std::uint32_t replyType;
    std::size_t itemSize;      // bytes reserved per item
    std::size_t replyPerItem;  // reply bytes reserved per item
    std::size_t replyFixed;
    bool mayBeEmpty;
    bool usesSecondDomain;
};

constexpr KindShape kKinds[] = {
    {11, 10, 0, 0, 0, true, false},
    {13, 11, 20, 11, 64, false, false},
    {35, 27, 34, 46, 72, false, true},
};

const KindShape* findKind(int kind)
{
    for (const auto& shape : kKinds)
        if (shape.kind == kind)
            return &shape;
    return nullptr;
}

void packetPutU16(std::uint8_t* p, std::uint32_t value)
{
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
}

void packetPutU32(std::uint8_t* p, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::int64_t packetGetI64(const std::uint8_t* p)
{
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | p[i];
    return static_cast<std::int64_t>(value);
}

}  // namespace

VexornQuery::VexornQuery(utils::ITimeSource& time) : VexornQuery(time, &cloudutils::sendCloudRequest) {}

VexornQuery::VexornQuery(utils::ITimeSource& time, Transport transport)
    : m_time(time), m_transport(std::move(transport))
{
    m_identity[0] = 255;
}

// Identity layout: version at 0, key index at 4 to 7, token at 8 to 17, the rest zero. Index and
// token are replaced together and only after the derivation succeeds, so a failure leaves both as
// they were.
int VexornQuery::computeToken(std::uint32_t keyIndex)
{
    std::uint8_t token[10];
    const int status =
        corelib::deriveRequestToken(m_clientKey.data(), m_clientKey.size(), keyIndex, token, sizeof token);
    if (status != 0)
        return status;
    m_keyIndex = keyIndex;
    packetPutU32(m_identity.data() + 4, keyIndex);
    std::memcpy(m_identity.data() + 8, token, sizeof token);
    return 0;
}

int VexornQuery::begin(int protocolVersion, std::uint32_t keyIndex, const std::uint8_t* clientKey,
                       std::size_t keyLength)
{
    if (clientKey == nullptr || keyLength != m_clientKey.size())
        return m_status = kStatusInvalidArgument;
    // The key is kept because send may have to derive a second token from it for another index.
    std::memcpy(m_clientKey.data(), clientKey, keyLength);
    m_identity.fill(0);
    m_identity[0] = static_cast<std::uint8_t>(protocolVersion);
    return m_status = computeToken(keyIndex);
}

int VexornQuery::prepareQuery(int kind, std::uint32_t itemCount)
{
    const KindShape* shape = findKind(kind);
    if (shape == nullptr)
        return m_status = kStatusFailure;
    try
    {
        m_packet.clear();
        // Reserving the full size up front puts an allocation failure here, where it becomes a
        // status, and keeps the add calls from reallocating. reserve can throw length_error as
        // well as bad_alloc, hence the wide catch.
        m_packet.reserve(kReservedHeader + shape->itemSize * itemCount + kExtraRoom);
        m_packet.assign(kReservedHeader, 0);
    }
    catch (const std::exception&)
    {
        return m_status = kStatusNoMemory;
    }
    m_kind = kind;
    m_capacity = itemCount;
    m_count = 0;
    m_reply.clear();
    m_hasReply = false;
    m_reader = corelib::ReputationReplyReader{};
    return m_status = 0;
}

bool VexornQuery::addSha1(const std::uint8_t* digest)
{
    // A refusal returns false and leaves m_status alone, so lastError doesn't show it.
    if (digest == nullptr || m_kind != 13 || m_count >= m_capacity)
        return false;
    m_packet.insert(m_packet.end(), digest, digest + 20);
    ++m_count;
    return true;
}

bool VexornQuery::addSha256(const std::uint8_t* digest, std::uint8_t tag, std::size_t length)
{
    if (digest == nullptr || m_kind != 35 || m_count >= m_capacity || (length != 20 && length != 32))
        return false;
    m_packet.push_back(tag);
    m_packet.push_back(static_cast<std::uint8_t>(length));
    m_packet.insert(m_packet.end(), digest, digest + length);
    ++m_count;
    return true;
}

bool VexornQuery::finalize(std::uint32_t& expectedReply)
{
    const KindShape* shape = findKind(m_kind);
    if (shape == nullptr)
    {
        m_status = kStatusFailure;
        return false;
    }
    expectedReply = shape->replyType;
    if (m_count == 0 && !shape->mayBeEmpty)
    {
        m_status = kStatusInvalidArgument;
        return false;
    }
    // The packet is empty if prepareQuery cleared it and then ran out of memory while an earlier
    // kind was still set; the writes below would run past its end.
    if (m_packet.size() < kReservedHeader)
    {
        m_status = kStatusNotFramed;
        return false;
    }
    std::uint8_t* p = m_packet.data();
    // The payload starts at 42 with item count, kind and expected reply type, two bytes each; the
    // items follow at 48. Two SHA-1 items give a payload of 6 + 40 = 46 bytes in a packet of 88.
    packetPutU16(p + kHeaderSize, m_count);
    packetPutU16(p + kHeaderSize + 2, static_cast<std::uint32_t>(m_kind));
    packetPutU16(p + kHeaderSize + 4, expectedReply);
    const std::size_t payloadLength = m_packet.size() - kHeaderSize;

    packetPutU16(p + 2, kHeaderSize);
    p[4] = 2;
    p[5] = 0;
    packetPutU32(p + 6, static_cast<std::uint32_t>(m_identity.size()));
    std::memcpy(p + 10, m_identity.data(), m_identity.size());
    p[30] = 1;
    p[31] = p[32] = p[33] = 0;
    packetPutU32(p + 34, static_cast<std::uint32_t>(payloadLength));
    packetPutU32(p + 38, corelib::crc32Update(p + kHeaderSize, payloadLength, 0));
    // Has to come last: this checksum covers bytes 2 to 41, among them the payload length and the
    // payload checksum just written.
    packetPutU16(p, corelib::crc16Update(p + 2, kHeaderSize - 2, 0));
    return true;
}

std::string VexornQuery::chooseHost() const
{
    std::string host = vexornCustomServerName();
    if (!host.empty())
        return host;
    host = vexornDefaultServer();
    const KindShape* shape = findKind(m_kind);
    const std::string builtIn = kVexornDefaultHost;
    const std::string suffix = builtIn.substr(builtIn.size() - kDomainSuffixLength);
    // The built-in "query.repun1.example" ends in "n1.example", so kind 35 goes to
    // "query.repun2.example". A configured host without that ending, and a private server, keep
    // their names.
    if (shape && shape->usesSecondDomain && host.size() >= suffix.size() &&
        host.compare(host.size() - suffix.size(), suffix.size(), suffix) == 0)
        host.replace(host.size() - suffix.size(), suffix.size(), kSecondDomain);
    return host;
}

const std::uint8_t* VexornQuery::itemAt(std::size_t index, std::size_t& size) const
{
    const std::size_t itemSize = m_kind == 13 ? 20 : 0;
    if (m_kind == 13)
    {
        size = itemSize;
        return m_packet.data() + kReservedHeader + index * itemSize;
    }
    // Kind 35: items of variable length (tag, length, digest).
    std::size_t offset = kReservedHeader;
    // Each length byte leads to the next item: after a 32-byte digest at 48, the second item
    // starts at 48 + 34 = 82.
    for (std::size_t i = 0; i < index; ++i)
        offset += 2 + m_packet[offset + 1];
    size = 2 + m_packet[offset + 1];
    return m_packet.data() + offset;
}

bool VexornQuery::verifyItems(std::uint32_t replyType) const
{
    // The walk runs on a copy so that it doesn't move the current item of m_reader.
    corelib::ReputationReplyReader walker = m_reader;
    if (corelib::replyReaderRecordCount(walker) != static_cast<int>(m_count))
        return false;
    if (m_count == 0)
        return true;
    if (corelib::replyReaderFirst(walker) != 0)
        return false;
    // Reply items must come in the order of the request, since both are compared index by index.
    for (std::size_t index = 0; index < m_count; ++index)
    {
        if (index > 0 && corelib::replyReaderNext(walker) != 0)
            return false;
        std::size_t itemSize = 0;
        const std::uint8_t* item = itemAt(index, itemSize);
        const std::uint8_t* field = nullptr;
        std::size_t fieldSize = 0;
        const int found = corelib::replyReaderField(walker, 0, field, fieldSize);
        if (replyType == 26 || replyType == 27)
        {
            if (found != 0 || m_kind != 35)
                return false;
            // These reply types repeat the whole digest, which has to match in length and bytes.
            const std::size_t hashLength = item[1];
            if (fieldSize != hashLength || std::memcmp(field, item + 2, hashLength) != 0)
                return false;
        }
        else
        {
            if (found < 0)
                return false;
            // Here four bytes of the digest are compared, and an item that lacks the field is
            // accepted. The size is tested first so that memcmp stays within the field.
            if (found == 0 && m_kind == 13 && (fieldSize < 4 || std::memcmp(field, item, 4) != 0))
                return false;
        }
    }
    return true;
}

bool VexornQuery::exchange(std::uint32_t expectedReply)
{
    m_hasReply = false;
    m_reader = corelib::ReputationReplyReader{};
    // Not tested for null: send gets here only after finalize has accepted the kind.
    const KindShape* shape = findKind(m_kind);
    const std::uint16_t port = vexornServerPort() != 0 ? vexornServerPort() : (vexornIsSslEnabled() ? 443 : 80);
    try
    {
        m_reply.assign(shape->replyPerItem * m_count + shape->replyFixed + kReservedHeader + kExtraRoom, 0);
    }
    catch (const std::exception&)
    {
        m_status = kStatusNoMemory;
        return false;
    }

    std::size_t received = 0;
    const int transport = m_transport ? m_transport(chooseHost(), port, m_packet.data(), m_packet.size(),
                                                    m_reply.data(), m_reply.size(), &received, m_timeoutSeconds)
                                      : kStatusFailure;
    if (transport != 0)
    {
        m_status = kStatusFailure;
        return false;
    }
    // The clamp keeps resize from growing the buffer if the transport reports more than fits.
    m_reply.resize(std::min(received, m_reply.size()));
    if (m_reply.empty())
    {
        m_status = kStatusEmptyReply;
        return false;
    }
    int extra = 0;
    if (corelib::replyReaderParse(m_reader, m_reply.data(), m_reply.size(), extra) != 0)
    {
        m_status = extra != 0 ? extra : kStatusReplyInvalid;
        return false;
    }
    // Set before the remaining checks because send reads the named key index from a refused reply,
    // and replyKeyIndex offers it too.
    m_hasReply = true;

    const std::uint32_t replyType = corelib::replyReaderType(m_reader);
    if (replyType != expectedReply)
    {
        m_status = replyType == corelib::kReplyTypeKeyIndexRefused ? kStatusKeyIndexRefused : kStatusReplyInvalid;
        return false;
    }
    if (replyType == 26 || replyType == 27)
    {
        const std::uint8_t* field = nullptr;
        std::size_t size = 0;
        const std::int64_t serverTime =
            corelib::replyReaderField(m_reader, 15, field, size) == 0 && size == 8 ? packetGetI64(field) : 0;
        const std::int64_t localTime =
            std::chrono::duration_cast<std::chrono::seconds>(m_time.now().time_since_epoch()).count();
        const std::int64_t remembered = vexornRememberedServerTime();
        const std::int64_t drift = serverTime > localTime ? serverTime - localTime : localTime - serverTime;
        // A drift of up to 3600 seconds passes. Beyond that, the reply still passes if its time is
        // at most an hour behind the remembered one and not ahead of it: with 10000 remembered and
        // a local clock of 50000, 9000 is accepted and 11000 is not.
        if (drift >= kServerTimeTolerance &&
            !(remembered != 0 && serverTime <= remembered && remembered - serverTime <= 3600))
        {
            m_status = kStatusReplyInvalid;
            return false;
        }
        vexornRememberServerTime(serverTime);
    }
    if ((replyType == 11 || replyType == 19 || replyType == 22 || replyType == 24 || replyType == 26 ||
         replyType == 27) &&
        !verifyItems(replyType))
    {
        m_status = kStatusReplyInvalid;
        return false;
    }
    if (replyType == 11 || (replyType >= 18 && replyType <= 20) || (replyType >= 22 && replyType <= 27))
    {
        const auto key = vexornVerificationKey();
        if (corelib::replyReaderVerify(m_reader, key.data()) != 0)
        {
            m_status = kStatusReplyInvalid;
            return false;
        }
    }
    m_status = 0;
    return true;
}

bool VexornQuery::send()
{
    std::uint32_t expectedReply = 0;
    // The second round exists for a refused key index. The items stay in the packet while finalize
    // rewrites the identity and the checksums, and a second refusal ends the attempt.
    for (int round = 0; round < 2; ++round)
    {
        if (!finalize(expectedReply))
            return false;
        if (exchange(expectedReply))
            return true;
        if (m_status != kStatusKeyIndexRefused || round > 0)
            return false;
        const std::uint32_t named = corelib::replyReaderServerId(m_reader);
        // Naming the index already used leaves nothing new to try.
        if (named == m_keyIndex)
            return false;
        const int status = computeToken(named);
        if (status != 0)
        {
            m_status = status;
            return false;
        }
    }
    return false;
}

std::uint32_t VexornQuery::replyKeyIndex() const
{
    return m_hasReply ? corelib::replyReaderServerId(m_reader) : kNoReplyKeyIndex;
}

int VexornQuery::firstItem()
{
    return m_hasReply && m_status == 0 ? corelib::replyReaderFirst(m_reader) : -1;
}

int VexornQuery::nextItem()
{
    return m_hasReply && m_status == 0 ? corelib::replyReaderNext(m_reader) : -1;
}

int VexornQuery::itemField(int field, const std::uint8_t*& data, std::size_t& size) const
{
    return m_hasReply ? corelib::replyReaderField(m_reader, field, data, size) : -1;
}

std::int64_t VexornQuery::itemFirstSeen() const
{
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    if (itemField(6, data, size) != 0 || size < 2)
        return 0;
    // Bytes 10 27 (hex) are 10000 days, giving 864000000 + 946684800 = 1810684800. A stored 0
    // gives 946684800, which stays distinct from the 0 for an absent field.
    const std::int64_t days = data[0] | (data[1] << 8);
    return days * 86'400 + kSecondsFrom1970To2000;
}

}  // namespace cloudutils
