/*
 * Decodes a checksummed binary reply in place and, separately, derives a short SHA-1 token.
 * replyReaderParse has to accept the bytes first: it leaves the payload pointer and length in the
 * reader, and a null pointer there makes the type, count, walk, field and signature calls answer
 * failure. The type number then selects a row of kShapes, which tells where the records start and
 * which layout measures them. replyReaderFirst sets the position, replyReaderNext moves it by one
 * measured record, and replyReaderField hands out pointers into the caller's reply bytes.
 * deriveRequestToken uses no reader.
 */
#include "corelib/runtime/ReputationReplyReader.h"

#include <cstring>
#include <memory>

#include <openssl/evp.h>
#include <openssl/sha.h>

#include "corelib/runtime/Checksums.h"

namespace corelib
{

namespace
{

constexpr std::size_t kRecordArea = 16;  // payload offset of the record area
constexpr std::size_t kSignedPart = 80;  // payload offset where the signed data starts

std::uint16_t replyU16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t replyU32(const std::uint8_t* p)
{
    // The casts keep the shifts unsigned; a byte of 0x80 or more shifted by 24 would not fit a
    // signed int.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

enum class Layout
{
    None,
    Type1,
    Type11,
    Type19,
    Type20,
    Type23,
    Type27,
    Type8,
    Type25,
};

struct FixedField
{
    int number;
    std::size_t offset;  // within the payload
    std::size_t size;
};

// What the walk needs to know about one reply type. Records must start behind the signature and
// the fixed fields where a type has them: type 26 has fixed fields at 80 (8 bytes) and 88 (13
// bytes), so its records start at payload offset 101, which is 16 + 85.
struct ReplyShape
{
    std::uint32_t type;
    Layout layout;
    std::size_t firstRecord;  // relative to the record area
    bool exactlyOne;
    std::uint32_t recordFields;  // bit n: field n may be asked for
    // An entry of size 0 is unused; replyReaderField tests the size first, so an empty entry does
    // not pass for field 0.
    FixedField fixed[2];
};

// Both ends are included and must lie within 0 to 31: fieldBits(0, 4) gives 0x1F.
constexpr std::uint32_t fieldBits(int from, int to)
{
    std::uint32_t mask = 0;
    for (int i = from; i <= to; ++i)
        mask |= 1u << i;
    return mask;
}

// Types may share a layout and differ in what precedes the records: 22 and 24 measure theirs as
// type 19 does. The mask of type 11 admits field 6, for which its layout has no size, so that
// field is answered as absent (1) rather than unknown (-1) once a record is current.
constexpr ReplyShape kShapes[] = {
    {1, Layout::Type1, 0, false, fieldBits(0, 5), {}},
    {8, Layout::Type8, 0, true, (1u << 11) | (1u << 12), {}},
    {10, Layout::None, 0, false, 0, {}},
    {11, Layout::Type11, 64, false, fieldBits(0, 4) | (1u << 6), {}},
    {19, Layout::Type19, 64, false, fieldBits(0, 6), {}},
    {20, Layout::Type20, 72, false, fieldBits(0, 5), {}},
    {22, Layout::Type19, 68, false, fieldBits(0, 6), {{13, 80, 4}, {}}},
    {23, Layout::Type23, 72, false, fieldBits(0, 5), {}},
    {24, Layout::Type19, 77, false, fieldBits(0, 6), {{14, 80, 13}, {}}},
    {25, Layout::Type25, 64, true, 1u << 11, {}},
    {26, Layout::Type27, 85, false, fieldBits(0, 6), {{15, 80, 8}, {14, 88, 13}}},
    {27, Layout::Type27, 72, false, fieldBits(0, 6), {{15, 80, 8}, {}}},
};

const ReplyShape* findShape(std::uint32_t type)
{
    for (const auto& shape : kShapes)
        if (shape.type == type)
            return &shape;
    return nullptr;
}

// Sizes of the fields for bits 0, 1, ... of the fixed-size layouts.
struct LayoutSizes
{
    std::size_t sizes[7];
    int count;
};

LayoutSizes layoutSizes(Layout layout)
{
    switch (layout)
    {
    case Layout::Type1:
        return {{20, 1, 3, 1, 1, 41}, 6};
    case Layout::Type11:
        return {{4, 1, 3, 1, 1}, 5};
    case Layout::Type19:
        return {{4, 1, 3, 1, 1, 4}, 6};
    case Layout::Type20:
        return {{20, 1, 3, 1, 1, 4}, 6};
    case Layout::Type23:
        return {{32, 1, 3, 1, 1, 4}, 6};
    case Layout::Type27:
        return {{0, 1, 3, 1, 1, 4, 2}, 7};  // bit 0: a length byte and its bytes
    case Layout::Type8:
        return {{2, 41}, 2};
    case Layout::Type25:
        return {{2}, 1};
    case Layout::None:
        break;
    }
    return {{}, 0};
}

// The record at `start` (payload offset): size of its bit's field and its offset after the flags byte.
// False when the record reaches beyond the payload.
struct RecordView
{
    std::size_t size = 0;
    std::size_t fieldOffset[7]{};
    std::size_t fieldSize[7]{};
    std::uint8_t flags = 0;
};

// Fields have no stored offsets: each present one follows the previous one in bit order, so all of
// them must be measured to find the next record. With layout Type1 and flags 0x03, field 0 is at
// offset 1 (20 bytes), field 1 at 21 (1 byte), and the record is 22 bytes long.
bool viewRecord(const ReputationReplyReader& reader, Layout layout, std::size_t start, RecordView& view)
{
    if (start >= reader.payloadLength)
        return false;
    const std::uint8_t* record = reader.payload + start;
    const std::size_t room = reader.payloadLength - start;
    view.flags = record[0];
    const LayoutSizes sizes = layoutSizes(layout);
    std::size_t offset = 1;
    for (int bit = 0; bit < sizes.count; ++bit)
    {
        if (!(view.flags & (1u << bit)))
            continue;
        std::size_t size = sizes.sizes[bit];
        std::size_t skip = 0;
        // This field brings its own length. With flags 0x03 and a length byte of 5, the length is
        // at offset 1, the field at 2, and field 1 follows at 7. A length of 0 is valid and gives
        // an empty field.
        if (layout == Layout::Type27 && bit == 0)
        {
            if (offset >= room)
                return false;
            size = record[offset];
            skip = 1;
        }
        view.fieldOffset[bit] = offset + skip;
        view.fieldSize[bit] = size;
        offset += skip + size;
        // Tested after every field, so the next one starts from an offset within the room. A
        // record may end exactly where the payload ends.
        if (offset > room)
            return false;
    }
    view.size = offset;
    return true;
}

bool isWalkable(const ReputationReplyReader& reader)
{
    return reader.payload != nullptr && reader.messageKind == 2;
}

}  // namespace

// The byte at offset 4 selects the header form, 18 or 42 bytes. The reader is cleared first and
// gets its payload only after the length check, so each failure leaves the payload null, whatever
// an earlier reply had put there.
int replyReaderParse(ReputationReplyReader& reader, const std::uint8_t* reply, std::size_t length, int& extraStatus)
{
    reader = ReputationReplyReader{};
    extraStatus = 0;
    if (reply == nullptr || length < 5)
        return -1;

    std::size_t headerSize = 0;
    std::size_t payloadLengthAt = 0;
    if (reply[4] == 1)
    {
        headerSize = 18;
        // The length comes first because the checksum reads the whole header. It covers all that
        // follows its own two bytes: 2 + 16 = 18 here, 2 + 40 = 42 in the other form.
        if (length < headerSize || crc16Update(reply + 2, 16, 0) != replyU16(reply) || replyU16(reply + 2) < 12)
            return -1;
        reader.messageKind = reply[6];
        payloadLengthAt = 10;
    }
    else if (reply[4] == 2)
    {
        headerSize = 42;
        if (length < headerSize || crc16Update(reply + 2, 40, 0) != replyU16(reply) || replyU16(reply + 2) < 36)
            return -1;
        std::memcpy(reader.identity.data(), reply + 10, reader.identity.size());
        reader.messageKind = reply[30];
        payloadLengthAt = 34;
    }
    else
    {
        return -1;
    }
    if (reader.messageKind != 2)
        return -1;

    const std::uint32_t payloadLength = replyU32(reply + payloadLengthAt);
    // The subtraction cannot wrap, since both branches have checked length against headerSize.
    // Bytes behind the payload are tolerated and ignored.
    if (payloadLength > length - headerSize)
    {
        extraStatus = 7009;
        return -1;
    }
    reader.payload = reply + headerSize;
    reader.payloadLength = payloadLength;
    if (crc32Update(reader.payload, payloadLength, 0) != replyU32(reply + payloadLengthAt + 4))
    {
        reader.payload = nullptr;
        reader.payloadLength = 0;
        return -1;
    }
    reader.position = 0;
    reader.recordIndex = -1;
    return 0;
}

std::uint32_t replyReaderType(const ReputationReplyReader& reader)
{
    if (reader.payload == nullptr || reader.payloadLength < 4)
        return 0xFFFF;
    return replyU16(reader.payload + 2);
}

int replyReaderRecordCount(const ReputationReplyReader& reader)
{
    if (reader.payload == nullptr || reader.payloadLength < 2)
        return -1;
    return replyU16(reader.payload);
}

// Does not look at the record itself: one that lies outside the payload is found by the next
// replyReaderField or replyReaderNext. A count of 0 is a failure here, not an empty walk.
int replyReaderFirst(ReputationReplyReader& reader)
{
    if (!isWalkable(reader) || reader.payloadLength < 4)
        return -1;
    const ReplyShape* shape = findShape(replyReaderType(reader));
    if (shape == nullptr)
        return -1;
    if (shape->layout == Layout::None)
        return 1;
    if (replyReaderRecordCount(reader) <= 0)
        return -1;
    reader.recordIndex = 0;
    reader.position = shape->firstRecord;
    return 0;
}

// Steps from the position that replyReaderFirst set, so that call must come before it; a freshly
// parsed reader stands at offset 0 of the record area, which for many types is not a record. On 1
// or -1 the position stays where it was.
int replyReaderNext(ReputationReplyReader& reader)
{
    if (!isWalkable(reader) || reader.payloadLength < 4)
        return -1;
    const ReplyShape* shape = findShape(replyReaderType(reader));
    if (shape == nullptr)
        return -1;
    if (shape->layout == Layout::None || shape->exactlyOne)
        return 1;
    if (kRecordArea + reader.position >= reader.payloadLength)
        return -1;
    // The last record is not measured, as nothing follows it: with a count of 3 the walk ends at
    // index 2.
    if (reader.recordIndex >= replyReaderRecordCount(reader) - 1)
        return 1;
    RecordView view;
    if (!viewRecord(reader, shape->layout, kRecordArea + reader.position, view))
        return -1;
    reader.position += view.size;
    ++reader.recordIndex;
    return 0;
}

// Fixed fields are looked up first and need no current record, so they can be read right after
// parsing. The outputs are written only when the answer is 0, and the pointer is valid as long as
// the caller's reply bytes are.
int replyReaderField(const ReputationReplyReader& reader, int field, const std::uint8_t*& data, std::size_t& size)
{
    // The upper limit of 31 also keeps the shift of the field mask below within its 32 bits.
    if (!isWalkable(reader) || reader.payloadLength < 4 || field < 0 || field > 31)
        return -1;
    const ReplyShape* shape = findShape(replyReaderType(reader));
    if (shape == nullptr)
        return -1;
    if (shape->layout == Layout::None)
        return 1;
    for (const FixedField& fixed : shape->fixed)
    {
        if (fixed.size != 0 && fixed.number == field)
        {
            if (fixed.offset + fixed.size > reader.payloadLength)
                return -1;
            data = reader.payload + fixed.offset;
            size = fixed.size;
            return 0;
        }
    }
    if (!(shape->recordFields & (1u << field)))
        return -1;
    if (reader.recordIndex < 0 || reader.recordIndex >= replyReaderRecordCount(reader))
        return -1;
    RecordView view;
    if (!viewRecord(reader, shape->layout, kRecordArea + reader.position, view))
        return -1;
    // The layouts of types 8 and 25 number their fields from 11.
    const int bit = (shape->layout == Layout::Type8 || shape->layout == Layout::Type25) ? field - 11 : field;
    if (bit < 0 || bit >= layoutSizes(shape->layout).count || !(view.flags & (1u << bit)))
        return 1;
    data = reader.payload + kRecordArea + reader.position + view.fieldOffset[bit];
    size = view.fieldSize[bit];
    return 0;
}

// Works on the payload alone, so it can be called before, during or after a walk.
int replyReaderVerify(const ReputationReplyReader& reader, const std::uint8_t* publicKey)
{
    if (reader.payload == nullptr || reader.payloadLength < kSignedPart || publicKey == nullptr)
        return -1;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey, 32), &EVP_PKEY_free);
    if (!key)
        return -1;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 hashes internally, so no digest is named here and the data must go through the
    // one-shot EVP_DigestVerify.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return -1;
    const int verified = EVP_DigestVerify(context.get(), reader.payload + kRecordArea, 64, reader.payload + kSignedPart,
                                          reader.payloadLength - kSignedPart);
    // Only 1 means a match; 0 is a mismatch and a negative number an error, and both become -1.
    return verified == 1 ? 0 : -1;
}

// Little-endian from bytes 4 to 7 of the identity, which are reply bytes 14 to 17. It is 0 after a
// version 1 header, as parsing clears the identity.
std::uint32_t replyReaderServerId(const ReputationReplyReader& reader)
{
    return replyU32(reader.identity.data() + 4);
}

// Hashes 24 bytes: the key with each group of four bytes reversed, then the id in little-endian
// order, so 0x01020304 adds 04 03 02 01.
int deriveRequestToken(const std::uint8_t* clientKey, std::size_t keyLength, std::uint32_t serverId,
                       std::uint8_t* token, std::size_t tokenLength)
{
    if (clientKey == nullptr || token == nullptr || keyLength != 20 || tokenLength != 10)
        return 7010;
    std::uint8_t input[24];
    for (int group = 0; group < 5; ++group)
        for (int i = 0; i < 4; ++i)
            input[group * 4 + i] = clientKey[group * 4 + 3 - i];
    for (int i = 0; i < 4; ++i)
        input[20 + i] = static_cast<std::uint8_t>(serverId >> (8 * i));
    std::uint8_t digest[SHA_DIGEST_LENGTH];
    if (SHA1(input, sizeof input, digest) == nullptr)
        return 7002;
    std::uint8_t swapped[SHA_DIGEST_LENGTH];
    for (int group = 0; group < 5; ++group)
        for (int i = 0; i < 4; ++i)
            swapped[group * 4 + i] = digest[group * 4 + 3 - i];
    // The digest's groups are reversed before the cut, so the token is digest bytes 3 2 1 0, 7 6 5
    // 4, 11 10, not its first ten.
    std::memcpy(token, swapped, 10);
    return 0;
}

}  // namespace corelib
