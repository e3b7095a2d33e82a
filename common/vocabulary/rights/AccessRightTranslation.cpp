/*
 * Expands a user's access rights into the finer rights they stand for. A table is a list of rows,
 * each with a key, a translate function and a keepOriginal flag; applyRightTranslations runs the
 * input through one table and adds to an output set. translateUserRights makes several such passes
 * over the same input, chosen by mode, while translateRight makes one pass with the main table. As
 * the passes read the input and not each other's output, a right added by one table is not
 * expanded again by the next.
 */
#include "common/vocabulary/rights/AccessRightTranslation.h"

#include <array>
#include <cstddef>
#include <initializer_list>

namespace utils
{

namespace
{

using boost::uuids::uuid;
using taliso::AccessRight;

// A right identifier whose first three groups are zero: the fourth group and the last group are
// given as the hexadecimal numbers of their text form (7022:31 is ...-7022-000000000031).
constexpr uuid rightId(std::uint16_t group4, std::uint64_t group5)
{
    uuid id{};
    id.data[8] = static_cast<std::uint8_t>(group4 >> 8);
    id.data[9] = static_cast<std::uint8_t>(group4 & 0xff);
    // Writes the low six bytes of group5 backwards from the last byte, so the number reads in text
    // order; bits above the 48th are dropped. For 7022:31, bytes 8 and 9 become 70 and 22, byte 15
    // becomes 31 and the rest stay zero.
    for (int i = 0; i < 6; ++i)
        id.data[15 - i] = static_cast<std::uint8_t>((group5 >> (8 * i)) & 0xff);
    return id;
}

// ffffffff-ffff-ffff-7022-000000000000: every right of the 7022 family.
constexpr uuid allRightsId()
{
    // rightId cannot build this one, since it leaves the first eight bytes zero.
    uuid id{};
    for (int i = 0; i < 8; ++i)
        id.data[i] = 0xff;
    id.data[8] = 0x70;
    id.data[9] = 0x22;
    return id;
}

// The type is a number of taliso::AccessType: 1 is Read, 2 Write and 5 Use.
constexpr AccessRight right(std::uint16_t group4, std::uint64_t group5, std::int32_t type)
{
    return AccessRight{rightId(group4, group5), type};
}

// Adds, for each of its UUIDs in order, a right with that UUID and the matched right's access type.
template <std::size_t N>
class TranslateIntoUuid
{
public:
    explicit TranslateIntoUuid(const std::array<uuid, N>& ids) : m_ids(ids) {}

    // The access type carries over unchanged: 7022:9 with Write becomes 7022:10 and 7022:11, both
    // with Write.
    void operator()(const AccessRight& matched, AccessRightSet* output) const
    {
        for (const auto& id : m_ids)
            output->insert(AccessRight{id, matched.accessType});
    }

private:
    std::array<uuid, N> m_ids;
};

// The number of arguments sets the array size, so a row can list as many target UUIDs as it needs.
template <typename... Ids>
auto intoUuids(Ids... ids)
{
    return TranslateIntoUuid<sizeof...(Ids)>(std::array<uuid, sizeof...(Ids)>{ids...});
}

constexpr std::uint16_t F22 = 0x7022;
constexpr std::uint16_t F04 = 0x7004;

void addRights(AccessRightSet* output, std::initializer_list<AccessRight> rights)
{
    output->insert(rights.begin(), rights.end());
}

// The part common to all three grant rows: 7022:30 with Read.
void baseGrant(AccessRightSet* output)
{
    addRights(output, {right(F22, 0x30, 1)});
}

// The access types are fixed here and do not depend on the right that matched, unlike those from
// TranslateIntoUuid.
void grantListA(AccessRightSet* output)
{
    addRights(output, {right(F22, 0x2, 2),
                       right(F22, 0x3, 2),
                       right(F22, 0x28, 5),
                       right(F22, 0x29, 5),
                       AccessRight{allRightsId(), 5},
                       right(F22, 0x10, 2),
                       right(F22, 0x11, 2),
                       right(F22, 0x4, 2),
                       right(F22, 0x13, 2),
                       right(F22, 0x14, 2),
                       right(F22, 0x16, 2),
                       right(F22, 0x19, 2),
                       right(F22, 0x20, 1),
                       right(F22, 0x23, 2),
                       right(F22, 0x24, 1),
                       right(F22, 0x26, 2),
                       right(F22, 0x27, 2),
                       right(F22, 0x37, 2),
                       right(F22, 0x31, 2),
                       right(F22, 0x32, 2),
                       right(F22, 0x33, 2),
                       right(F22, 0x34, 2)});
}

// Used on top of grantListA, and raises some of its rights: 7022:20 has Read there and Write here.
// AccessRightOrder ranks these 0 and 2, so under that order both entries stay in the set. The
// repeated 7004:0 entries are equal and count once.
void grantListB(AccessRightSet* output)
{
    addRights(output, {right(F22, 0x1, 2),    right(F22, 0x6, 2),    right(F22, 0x7, 2),    right(F22, 0x8, 5),
                       right(F22, 0x18, 2),   right(F22, 0x20, 2),   right(F22, 0x22, 2),   right(F22, 0x24, 2),
                       right(F04, 0x0, 5),    right(F04, 0x2008, 2), right(F04, 0x0, 5),    right(F04, 0x2002, 2),
                       right(F04, 0x0, 5),    right(F04, 0x2035, 2), right(F04, 0x0, 5),    right(F04, 0x2043, 2),
                       right(F04, 0x0, 5),    right(F04, 0x2044, 2), right(F04, 0x0, 5),    right(F22, 0x40, 5),
                       right(F04, 0x2039, 5), right(F04, 0x0, 5),    right(F04, 0x2049, 2), right(F22, 0x39, 1)});
}

}  // namespace

// A key that is a whole AccessRight must equal the candidate in UUID and access type; a key that
// is just a UUID accepts any access type.
bool RightTranslation::matches(const AccessRight& candidate) const
{
    if (const auto* whole = std::get_if<AccessRight>(&key))
        return *whole == candidate;
    return std::get<uuid>(key) == candidate.id;
}

// Keys are bare UUIDs, so these rows apply whatever the access type. Targets must be listed in
// full because results are not looked up again: 7022:38 names allRightsId itself and does not rely
// on the rows of 7022:28 and 7022:29.
const std::vector<RightTranslation>& mainRightTranslations()
{
    static const std::vector<RightTranslation> table{
        {rightId(F22, 0x4), intoUuids(rightId(F22, 0x31), rightId(F22, 0x32), rightId(F22, 0x33), rightId(F22, 0x34)),
         false},
        {rightId(F04, 0x42),
         intoUuids(rightId(F04, 0x4035), rightId(F04, 0x4002), rightId(F04, 0x4008), rightId(F04, 0x4043),
                   rightId(F04, 0x4044)),
         false},
        {rightId(F04, 0x18),
         intoUuids(rightId(F04, 0x2035), rightId(F04, 0x2002), rightId(F04, 0x2008), rightId(F04, 0x2043),
                   rightId(F04, 0x2044), rightId(F04, 0x2039), rightId(F04, 0x2049)),
         false},
        {rightId(F22, 0x5), intoUuids(rightId(F22, 0x6), rightId(F22, 0x7), rightId(F22, 0x8), rightId(F22, 0x40)),
         false},
        {rightId(F22, 0x9), intoUuids(rightId(F22, 0x10), rightId(F22, 0x11)), false},
        {rightId(F22, 0x12), intoUuids(rightId(F22, 0x13), rightId(F22, 0x14)), false},
        {rightId(F22, 0x15), intoUuids(rightId(F22, 0x16)), false},
        {rightId(F22, 0x17), intoUuids(rightId(F22, 0x18), rightId(F22, 0x19), rightId(F22, 0x20)), false},
        {rightId(F22, 0x21), intoUuids(rightId(F22, 0x22), rightId(F22, 0x23), rightId(F22, 0x24)), false},
        {rightId(F22, 0x25), intoUuids(rightId(F22, 0x26), rightId(F22, 0x27)), false},
        {rightId(F22, 0x28), intoUuids(allRightsId()), true},
        {rightId(F22, 0x29), intoUuids(allRightsId()), true},
        {rightId(F22, 0x38), intoUuids(rightId(F22, 0x28), rightId(F22, 0x29), allRightsId()), false},
        {rightId(F22, 0x36), intoUuids(rightId(F22, 0x37)), false},
    };
    return table;
}

// Keys include the access type, so 7004:43 with Write (2) and with Read (1) have separate rows,
// and 7004:43 with Use (5) matches none. The grants build up: Read on 43 gives the base, Write on
// 43 adds list A, and Write on 44 adds list B as well.
const std::vector<RightTranslation>& grantRightTranslations()
{
    static const std::vector<RightTranslation> table{
        {right(F04, 0x44, 2),
         [](const AccessRight&, AccessRightSet* output) {
             baseGrant(output);
             grantListA(output);
             grantListB(output);
         },
         false},
        {right(F04, 0x43, 2),
         [](const AccessRight&, AccessRightSet* output) {
             baseGrant(output);
             grantListA(output);
         },
         false},
        {right(F04, 0x43, 1), [](const AccessRight&, AccessRightSet* output) { baseGrant(output); }, false},
    };
    return table;
}

// Adds 7022:37 beside 7022:22, with the same access type.
const std::vector<RightTranslation>& modeOneRightTranslations()
{
    static const std::vector<RightTranslation> table{
        {rightId(F22, 0x22), intoUuids(rightId(F22, 0x37)), true},
    };
    return table;
}

const std::vector<RightTranslation>& modeTwoRightTranslations()
{
    static const std::vector<RightTranslation> table{
        {rightId(F04, 0x2009), intoUuids(rightId(F22, 0x40)), false},
    };
    return table;
}

// Adds to the output without clearing it, so that several passes can share one set; the pointer
// must not be null.
void applyRightTranslations(std::span<const RightTranslation> table, std::span<const AccessRight> input,
                            AccessRightSet* output)
{
    for (const auto& candidate : input)
    {
        const RightTranslation* row = nullptr;
        // The first matching row wins and later ones are not tried, so the order of rows matters
        // if two keys can match the same right.
        for (const auto& translation : table)
            if (translation.matches(candidate))
            {
                row = &translation;
                break;
            }
        if (!row)
        {
            // A right that the table does not mention passes through unchanged. With several
            // passes this also brings back a right that another table replaced: 7022:4 is replaced
            // in the main pass but copied by the grant pass.
            output->insert(candidate);
            continue;
        }
        row->translate(candidate, output);
        if (row->keepOriginal)
            output->insert(candidate);
    }
}

// The main and grant tables apply in every mode; 1 and 2 add further passes, and any other number
// adds nothing.
std::vector<AccessRight> translateUserRights(std::span<const AccessRight> input, int mode)
{
    // The order of passes can matter: under AccessRightOrder, Read and ReadOwn on one UUID have
    // equal rank, and the one inserted first stays.
    AccessRightSet output;
    applyRightTranslations(mainRightTranslations(), input, &output);
    applyRightTranslations(grantRightTranslations(), input, &output);
    if (mode == 1)
    {
        applyRightTranslations(modeOneRightTranslations(), input, &output);
        // Does not depend on the input: in mode 1 even an empty input yields 7022:39 with Read,
        // while in other modes it yields nothing.
        output.insert(right(F22, 0x39, 1));
        applyRightTranslations(modeTwoRightTranslations(), input, &output);
    }
    else if (mode == 2)
    {
        applyRightTranslations(modeTwoRightTranslations(), input, &output);
    }
    return {output.begin(), output.end()};
}

// With just one pass, a replaced right does not come back: 7022:4 with Write gives 7022:31 to
// 7022:34 with Write and not 7022:4 itself. A right without a row is returned alone.
std::vector<AccessRight> translateRight(const AccessRight& single)
{
    AccessRightSet output;
    applyRightTranslations(mainRightTranslations(), std::span<const AccessRight>(&single, 1), &output);
    return {output.begin(), output.end()};
}

}  // namespace utils
