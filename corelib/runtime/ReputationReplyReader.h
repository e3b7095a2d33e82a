#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace corelib
{

// Walks one binary reply of the reputation service: header and checksums, records and their numbered
// fields, and the signature over its signed part. The reply bytes stay the caller's and must outlive
// the reader's use of them.
struct ReputationReplyReader
{
    std::uint64_t position = 0;  // of the current record within the record area
    std::int32_t recordIndex = -1;
    std::array<std::uint8_t, 20> identity{};
    const std::uint8_t* payload = nullptr;
    std::uint64_t payloadLength = 0;
    std::int32_t messageKind = -1;
};

inline constexpr std::uint16_t kReplyTypeKeyIndexRefused = 0xFFFE;

// 0 when the header and checksums hold; -1 otherwise, `extraStatus` then 7009 when the payload is longer
// than the bytes received, else 0.
int replyReaderParse(ReputationReplyReader& reader, const std::uint8_t* reply, std::size_t length, int& extraStatus);
// The reply type; 0xFFFF without a payload.
std::uint32_t replyReaderType(const ReputationReplyReader& reader);
// The record count; -1 without a payload.
int replyReaderRecordCount(const ReputationReplyReader& reader);
// 0 positioned on the first record; 1 for a reply that holds no record by its type; -1 otherwise.
int replyReaderFirst(ReputationReplyReader& reader);
// 0 positioned on the next record; 1 after the last; -1 on a reply that cannot be walked.
int replyReaderNext(ReputationReplyReader& reader);
// 0 with the field of the current record (or a fixed field of the reply); 1 when the record lacks it;
// -1 when the field is not one of the type's, or the record lies outside the payload.
int replyReaderField(const ReputationReplyReader& reader, int field, const std::uint8_t*& data, std::size_t& size);
// 0 when payload bytes 80 to the end carry a valid Ed25519 signature (payload bytes 16 to 79) under the key.
int replyReaderVerify(const ReputationReplyReader& reader, const std::uint8_t* publicKey);
// The server-assigned id of a version 2 header's identity block.
std::uint32_t replyReaderServerId(const ReputationReplyReader& reader);

// The 10-byte request token from the 20-byte client key and the server-assigned id: 0, 7010 for bad
// arguments, 7002 when the digest cannot be computed.
int deriveRequestToken(const std::uint8_t* clientKey, std::size_t keyLength, std::uint32_t serverId,
                       std::uint8_t* token, std::size_t tokenLength);

}  // namespace corelib
