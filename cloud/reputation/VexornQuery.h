#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "corelib/runtime/ReputationReplyReader.h"

namespace utils
{
class ITimeSource;
}

namespace cloudutils
{

// One query of the reputation service and its reply: builds the binary request packet, has the
// transport carry it, checks that the reply answers it and offers the reply's items. Kinds used: 11
// (reachability), 13 (SHA-1 batch) and 35 (SHA-256 batch). One object per query, one thread at a time.
// Statuses: 5000 transport failure or unknown kind, 7002 no memory, 7010 bad argument, 7011 reply
// invalid, 7012 request cannot be framed, 7014 key index refused, 20028 empty reply.
class VexornQuery
{
public:
    // Carries one request to host and port and copies the reply body into the buffer; 0 or 5000.
    using Transport = std::function<int(const std::string& host, std::uint16_t port, const std::uint8_t* request,
                                        std::size_t requestSize, std::uint8_t* reply, std::size_t replyCapacity,
                                        std::size_t* replyLength, std::uint32_t deadlineSeconds)>;

    static constexpr std::uint32_t kNoReplyKeyIndex = 0xFFFFFFFFu;

    // The transport defaults to the HTTP exchange of the reputation client. The time source's wall clock
    // is what the reply's server time is checked against; it must outlive the query.
    explicit VexornQuery(utils::ITimeSource& time);
    VexornQuery(utils::ITimeSource& time, Transport transport);

    // Stores the version and key index and derives the request token from the 20-byte client key.
    int begin(int protocolVersion, std::uint32_t keyIndex, const std::uint8_t* clientKey, std::size_t keyLength);
    // Starts an empty query of the kind with room for `itemCount` items.
    int prepareQuery(int kind, std::uint32_t itemCount);
    bool addSha1(const std::uint8_t* digest);
    // Appends tag, length and digest; lengths other than 20 and 32 are refused.
    bool addSha256(const std::uint8_t* digest, std::uint8_t tag, std::size_t length);

    // Exchanges the packet and validates the reply; a refused key index is answered once more with
    // the index the service names.
    bool send();

    std::uint32_t replyKeyIndex() const;
    // 0 positioned, 1 no further item, -1 error.
    int firstItem();
    int nextItem();
    // 0 with the field of the current item, 1 when the item lacks it, -1 on error.
    int itemField(int field, const std::uint8_t*& data, std::size_t& size) const;
    // Field 6 (days since 2000-01-01) as seconds since 1970; 0 when absent.
    std::int64_t itemFirstSeen() const;
    int lastError() const { return m_status; }

    // The packet as it was last framed.
    const std::vector<std::uint8_t>& packet() const { return m_packet; }
    void setTimeoutSeconds(std::uint32_t seconds) { m_timeoutSeconds = seconds; }

private:
    bool finalize(std::uint32_t& expectedReply);
    bool exchange(std::uint32_t expectedReply);
    bool verifyItems(std::uint32_t replyType) const;
    std::string chooseHost() const;
    int computeToken(std::uint32_t keyIndex);
    const std::uint8_t* itemAt(std::size_t index, std::size_t& size) const;

    utils::ITimeSource& m_time;
    Transport m_transport;
    std::uint32_t m_timeoutSeconds = 24;
    std::array<std::uint8_t, 20> m_identity{};
    std::array<std::uint8_t, 20> m_clientKey{};
    std::uint32_t m_keyIndex = 0;
    int m_kind = 0;
    std::vector<std::uint8_t> m_packet;
    std::uint32_t m_capacity = 0;
    std::uint32_t m_count = 0;
    std::vector<std::uint8_t> m_reply;
    int m_status = 0;
    corelib::ReputationReplyReader m_reader;
    bool m_hasReply = false;
};

}  // namespace cloudutils
