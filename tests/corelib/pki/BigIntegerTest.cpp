/*
 * Compares fixed-width multi-limb arithmetic with Python's own integers and pins hand-picked edge
 * cases. Two scripts run in a python3 process and print one case per line. Their operands are
 * loaded at a given width through importHex, and results come back through bigHex as text in
 * Python's format, so a check is a string comparison. The Montgomery test also keeps two contexts
 * that must be rebuilt whenever the modulus changes.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "HashOracle.h"
#include "corelib/pki/bigint/BigInteger.h"
#include "corelib/pki/bigint/MontgomeryContext.h"

using corelib::BigInteger;
using corelib::MontgomeryContext;

namespace
{

// Python's integers over cases from a fixed seed. Limbs are drawn from values that stress carries and the
// digit estimate of long division (0, 1, 2^63 - 1, 2^63, 2^64 - 1) as well as random ones.
const char* const kOracleScript = R"(
import random
random.seed(20261219)
special = [0, 1, 2**63 - 1, 2**63, 2**64 - 1, 2**64 - 2]
def limb():
    return random.choice(special) if random.random() < 0.6 else random.getrandbits(64)
def number(limbs):
    return sum(limb() << (64 * i) for i in range(limbs))
def h(x):
    return format(x, "x")
for _ in range(400):
    w = random.choice([1, 2, 3, 4, 5, 9, 17, 32])
    a = number(w); b = number(w); m = number(w) | 1
    if b == 0: b = 1
    print("mul", w, h(a), h(b), h(0), h(a * b))
    print("div", w, h(a), h(b), h(0), h(a // b) + "/" + h(a % b))
    print("mulmod", w, h(a), h(b), h(m), h(a * b % m))
    for e in [3, 17, 257, 258, 65537, number(w)]:
        print("modexp", w, h(a), h(e), h(m), h(pow(a, e, m)))
    even = m & ~1 or 2
    print("modexp", w, h(a), h(65537), h(even), h(pow(a, 65537, even)))
    print("add", w, h(a), h(b), h(0), h((a + b) % 2**(64 * w)) + "/" + str((a + b) >> (64 * w)))
    print("sub", w, h(a), h(b), h(0), h((a - b) % 2**(64 * w)) + "/" + str(1 if a < b else 0))
for p in [7, 2**61 - 1, 2**127 - 1, 2**255 - 19, 2**521 - 1]:
    w = (p.bit_length() + 63) // 64
    for _ in range(20):
        a = random.randrange(1, p)
        print("inv", w, h(a), h(0), h(p), h(pow(a, -1, p)))
)";

// One output line of the script, split at whitespace in the order of the fields. The script fills
// an operand it does not use with 0, so each line has six fields.
struct OracleCase
{
    std::string op;
    std::uint32_t width;
    // Lowercase hex without prefix. For modexp, b is the exponent. Where an operation has two
    // results, expected joins them with a slash: quotient/remainder, or sum/carry.
    std::string a, b, m, expected;
};

std::vector<OracleCase> oracleCases()
{
    // The script is passed inside single quotes, so it may contain double quotes but no single
    // quote.
    const std::string output = corelib_test::runCommand("/usr/bin/python3 -c '" + std::string(kOracleScript) + "'");
    std::vector<OracleCase> cases;
    std::istringstream lines(output);
    OracleCase c;
    // Reading stops silently at the first incomplete case, so the caller has to check how many
    // arrived.
    while (lines >> c.op >> c.width >> c.a >> c.b >> c.m >> c.expected)
        cases.push_back(c);
    return cases;
}

// Loads hex at exactly the given width. Setting the width first makes a short number keep its zero
// high limbs. An import of more bytes than fit widens the number, which the last comparison turns
// into a failure.
bool importHex(BigInteger& number, const std::string& hex, std::uint32_t width)
{
    // Python prints no leading zeros, so an odd digit count needs one to form whole bytes: "abc"
    // becomes "0abc", that is 0A BC.
    std::string even = hex.size() % 2 == 0 ? hex : "0" + hex;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < even.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(even.substr(i, 2), nullptr, 16)));
    return number.SetWidth(width) && number.ImportBigEndian(bytes.data(), bytes.size()) && number.GetWidth() == width;
}

// Prints sixteen digits per limb from the top limb down, then strips the leading zeros. The text
// therefore does not depend on the width, and numbers of different widths can be compared by
// value. Zero prints as "0", as in Python.
std::string bigHex(const BigInteger& number)
{
    std::string text;
    static const char digits[] = "0123456789abcdef";
    // The signed index lets the loop end below 0 and makes it run no times for a number of width
    // 0.
    for (std::int64_t i = static_cast<std::int64_t>(number.GetWidth()) - 1; i >= 0; --i)
        for (int nibble = 15; nibble >= 0; --nibble)
            text += digits[(number.GetLimbs()[i] >> (4 * nibble)) & 15];
    const std::size_t first = text.find_first_not_of('0');
    return first == std::string::npos ? "0" : text.substr(first);
}

}  // namespace

TEST(BigIntegerTest, ArithmeticAgreesWithPythonIntegers)
{
    const std::vector<OracleCase> cases = oracleCases();
    // A complete run gives 400 * 12 + 5 * 20 = 4900 cases. Without this check, empty output would
    // pass with nothing tested.
    ASSERT_GT(cases.size(), 3000u);
    for (const OracleCase& c : cases)
    {
        SCOPED_TRACE(c.op + " width " + std::to_string(c.width) + " a " + c.a + " b " + c.b + " m " + c.m);
        // New objects for each case, because Add, Subtract, ModInverse and the second DivMod
        // overwrite a.
        BigInteger a, b, m, result, remainder;
        ASSERT_TRUE(importHex(a, c.a, c.width));
        ASSERT_TRUE(importHex(b, c.b, c.width));
        ASSERT_TRUE(importHex(m, c.m, c.width));
        if (c.op == "mul")
        {
            ASSERT_TRUE(result.Multiply(a, b));
            // The product keeps the full double width even when its top limbs are zero.
            EXPECT_EQ(result.GetWidth(), 2 * c.width);
            EXPECT_EQ(bigHex(result), c.expected);
            ASSERT_TRUE(result.Multiply(a, a));  // the squaring routine
            // An equal copy in a separate object gives the general product to hold the square
            // against. Equals also compares widths, so the two routes must agree in that as well.
            BigInteger copy;
            ASSERT_TRUE(copy.Assign(a));
            BigInteger viaMultiply;
            ASSERT_TRUE(viaMultiply.Multiply(a, copy));
            EXPECT_TRUE(result.Equals(viaMultiply));
        }
        else if (c.op == "div")
        {
            ASSERT_TRUE(result.DivMod(remainder, a, b));
            EXPECT_EQ(bigHex(result) + "/" + bigHex(remainder), c.expected);
            // The remainder may be the dividend itself.
            ASSERT_TRUE(result.DivMod(a, a, b));
            // By now a holds the remainder of the second division. The first remainder has already
            // been checked against Python, so it serves as the reference.
            EXPECT_EQ(bigHex(a), bigHex(remainder));
        }
        else if (c.op == "mulmod")
        {
            // The script sets the lowest bit of m, so the modulus is odd and cannot be 0.
            ASSERT_TRUE(result.MulMod(a, b, m));
            EXPECT_EQ(bigHex(result), c.expected);
        }
        else if (c.op == "modexp")
        {
            // The moduli are odd except for one even modulus per round, so this covers both kinds.
            // The exponents range from 3 to random ones of full width.
            ASSERT_TRUE(result.ModExp(a, b, m));
            EXPECT_EQ(bigHex(result), c.expected);
        }
        else if (c.op == "add")
        {
            // The sum wraps at the operand width and the carry is returned: at width 1, 2^64 - 1
            // plus 1 gives "0/1".
            const int carry = a.Add(b);
            EXPECT_EQ(bigHex(a) + "/" + std::to_string(carry), c.expected);
        }
        else if (c.op == "sub")
        {
            // The borrow is 1 exactly when a < b, and the difference wraps: at width 1, 0 - 1
            // gives sixteen f digits and "/1".
            const int borrow = a.Subtract(b);
            EXPECT_EQ(bigHex(a) + "/" + std::to_string(borrow), c.expected);
        }
        else if (c.op == "inv")
        {
            // The script's moduli for this operation are primes and a lies from 1 to p - 1, so an
            // inverse exists in each case.
            ASSERT_TRUE(a.ModInverse(a, m));  // the result may be the operand
            EXPECT_EQ(bigHex(a), c.expected);
        }
    }
}

TEST(BigIntegerTest, WidthsImportAndQueries)
{
    BigInteger number;
    const std::uint8_t one[] = {0, 0, 1};
    // A number without a width takes the smallest that holds the bytes; leading zero bytes count
    // for one limb here.
    ASSERT_TRUE(number.ImportBigEndian(one, 3));
    EXPECT_EQ(number.GetWidth(), 1u);
    EXPECT_TRUE(number.IsOne());
    // The first byte is the most significant, so this is 1 followed by eight zero bytes: 2^64,
    // which has 65 bits and needs a second limb.
    const std::uint8_t nine[9] = {1};
    ASSERT_TRUE(number.ImportBigEndian(nine, 9));
    EXPECT_EQ(number.GetWidth(), 2u);
    EXPECT_EQ(number.GetBitLength(), 65u);
    EXPECT_FALSE(number.ImportBigEndian(nine, 0));
    EXPECT_FALSE(number.ImportBigEndian(nullptr, 3));

    BigInteger wide;
    ASSERT_TRUE(wide.SetWidth(4));
    const std::uint8_t four[] = {0xDE, 0xAD, 0xBE, 0xEF};
    // A width already set is kept when the bytes fit, and the limbs above them are zero.
    ASSERT_TRUE(wide.ImportBigEndian(four, 4));
    EXPECT_EQ(wide.GetWidth(), 4u);
    EXPECT_EQ(wide.GetLimbs()[0], 0xDEADBEEFu);
    EXPECT_EQ(wide.GetLimbs()[3], 0u);

    BigInteger narrow;
    ASSERT_TRUE(narrow.SetWidth(2));
    narrow.SetSmall(0xDEADBEEF);
    // Compare and EqualsValue look at the value alone, while Equals also wants the same width,
    // here 2 against 4 limbs.
    EXPECT_EQ(narrow.Compare(wide), 0);
    EXPECT_TRUE(narrow.EqualsValue(wide));
    EXPECT_FALSE(narrow.Equals(wide));
    // A wider operand is refused with -1, distinct from the carries 0 and 1, and the target stays
    // as it was.
    EXPECT_EQ(narrow.Add(wide), -1);
    EXPECT_EQ(narrow.GetLimbs()[0], 0xDEADBEEFu);
    BigInteger empty;
    // Without a width on either side Compare gives -1 both ways round, so -1 does not prove that
    // the left number is smaller.
    EXPECT_EQ(empty.Compare(narrow), -1);
    EXPECT_EQ(narrow.Compare(empty), -1);
    EXPECT_TRUE(empty.IsZero());
    EXPECT_EQ(empty.GetBitLength(), 0u);

    BigInteger ones;
    ASSERT_TRUE(ones.SetWidth(2));
    // All 128 bits set: the top bit makes it negative, and adding 1 wraps to 0 with a carry.
    ones.GetLimbs()[0] = ones.GetLimbs()[1] = ~std::uint64_t{0};
    EXPECT_TRUE(ones.IsNegative());
    BigInteger unit;
    ASSERT_TRUE(unit.SetWidth(2));
    unit.SetSmall(1);
    EXPECT_EQ(ones.Add(unit), 1);
    EXPECT_TRUE(ones.IsZero());
    ones.Negate();
    EXPECT_TRUE(ones.IsZero());
    // Two's complement: -1 in two limbs is all ones.
    unit.Negate();
    EXPECT_TRUE(unit.IsNegative());

    ASSERT_TRUE(wide.SetWidth(4));
    for (int i = 0; i < 4; ++i)
        wide.GetLimbs()[i] = static_cast<std::uint64_t>(i + 1);
    // With true the limbs dropped are the low ones: 1, 2, 3, 4 from the bottom becomes 2, 3, 4.
    ASSERT_TRUE(wide.Resize(3, true));
    EXPECT_EQ(wide.GetLimbs()[0], 2u);
    EXPECT_EQ(wide.GetLimbs()[2], 4u);
    // Growing with false keeps the limbs in place and adds zeros on top.
    ASSERT_TRUE(wide.Resize(5, false));
    EXPECT_EQ(wide.GetLimbs()[4], 0u);
    EXPECT_EQ(wide.GetLimbs()[0], 2u);

    BigInteger shifted;
    // A shift by 64 moves everything down one limb, so 3 becomes the lowest. Its lowest bit alone
    // is 1, which the next call keeps, working in place.
    ASSERT_TRUE(shifted.ShiftRight(wide, 64));
    EXPECT_EQ(shifted.GetLimbs()[0], 3u);
    ASSERT_TRUE(shifted.KeepLowBits(shifted, 1));
    EXPECT_TRUE(shifted.IsOne());
}

TEST(BigIntegerTest, ModularEdges)
{
    BigInteger base, exponent, modulus, result, remainder;
    for (BigInteger* n : {&base, &exponent, &modulus})
        ASSERT_TRUE(n->SetWidth(2));
    base.SetSmall(5);
    exponent.SetSmall(0);
    modulus.SetSmall(1);
    // x^0 is 1 reduced by the modulus: 0 modulo 1, and no result at all without a modulus.
    ASSERT_TRUE(result.ModExp(base, exponent, modulus));
    EXPECT_TRUE(result.IsZero());
    modulus.SetSmall(2);
    ASSERT_TRUE(result.ModExp(base, exponent, modulus));
    EXPECT_TRUE(result.IsOne());
    modulus.SetSmall(0);
    // The zero modulus must be refused before any shortcut for exponent 0; exponent 3 checks the
    // ordinary path.
    EXPECT_FALSE(result.ModExp(base, exponent, modulus));
    exponent.SetSmall(3);
    EXPECT_FALSE(result.ModExp(base, exponent, modulus));
    EXPECT_FALSE(result.DivMod(remainder, base, modulus));
    EXPECT_FALSE(result.MulMod(base, base, modulus));

    // The dividend 5 is below the divisor 9: quotient 0, remainder 5.
    modulus.SetSmall(9);
    ASSERT_TRUE(result.DivMod(remainder, base, modulus));
    EXPECT_TRUE(result.IsZero());
    EXPECT_TRUE(remainder.EqualsValue(base));

    BigInteger three, seven;
    ASSERT_TRUE(three.SetWidth(1));
    ASSERT_TRUE(seven.SetWidth(1));
    three.SetSmall(3);
    seven.SetSmall(7);
    // 3 * 5 = 15 = 2 * 7 + 1, so the inverse of 3 modulo 7 is 5.
    ASSERT_TRUE(result.ModInverse(three, seven));
    EXPECT_EQ(result.GetLimbs()[0], 5u);
}

namespace
{

// Odd moduli of 1 to 256 limbs with carry-heavy limbs, exponents from 65537 (bit by bit) to 4 limbs and, for
// the narrower moduli, the full width (by windows), bases at both ends of the range and above the modulus.
const char* const kMontgomeryScript = R"(
import random
random.seed(20261222)
special = [0, 1, 2**63, 2**64 - 1, 2**64 - 2]
def number(limbs):
    return sum((random.choice(special) if random.random() < 0.5 else random.getrandbits(64)) << (64 * i)
               for i in range(limbs))
for w in [1, 2, 3, 5, 8, 16, 17, 32, 33, 64, 128, 256]:
    for _ in range(3 if w > 64 else 6):
        m = number(w) | 1 | (random.getrandbits(63) << (64 * w - 64))
        exponents = [65537, random.getrandbits(64) | 1, 2**64 - 1, number(min(w, 4)) | (1 << 200)]
        if w <= 17:
            exponents.append(number(w))
        values = [0, 1, m - 1, m - 2, random.randrange(m), m, m + 1, 2**(64 * w) - 1]
        for e in exponents:
            # Exponents the plain path takes: below limb 2 with a low limb of at most 257.
            if e.bit_length() > 64 * w or (e.bit_length() <= 128 and e % 2**64 <= 257):
                continue
            for a in (values if w <= 64 else values[2:6]):
                if a < 2**(64 * w):
                    print(w, format(a, "x"), format(e, "x"), format(m, "x"), format(pow(a, e, m), "x"))
)";

}  // namespace

// Both ways of forming the products, through a context built once per modulus and shared by its cases.
TEST(BigIntegerTest, MontgomeryPowersAgreeWithPythonPortableAndFastest)
{
    const std::string output = corelib_test::runCommand("/usr/bin/python3 -c '" + std::string(kMontgomeryScript) + "'");
    std::istringstream lines(output);
    std::string width, a, e, m, expected;
    std::string lastModulus;
    MontgomeryContext portable;
    MontgomeryContext fastest;
    BigInteger base, exponent, modulus, result;
    int count = 0;
    while (lines >> width >> a >> e >> m >> expected)
    {
        SCOPED_TRACE("width " + width + " a " + a + " e " + e + " m " + m);
        const auto w = static_cast<std::uint32_t>(std::stoul(width));
        ASSERT_TRUE(importHex(base, a, w));
        ASSERT_TRUE(importHex(exponent, e, w));
        ASSERT_TRUE(importHex(modulus, m, w));
        // The script leaves out exponents meant for the plain path. This confirms that the library
        // agrees, since otherwise the contexts below would not be put to use.
        ASSERT_TRUE(BigInteger::UsesMontgomery(exponent, modulus));
        // The script prints the cases of one modulus together, so comparing with the previous line
        // is enough to build each context once per modulus.
        if (m != lastModulus)
        {
            // This context is held to the portable arithmetic, while the next leaves the choice at
            // its default.
            ASSERT_TRUE(portable.Build(modulus.GetLimbs(), w, MontgomeryContext::Arithmetic::portable));
            ASSERT_TRUE(fastest.Build(modulus.GetLimbs(), w));
            lastModulus = m;
        }
        ASSERT_TRUE(result.ModExp(base, exponent, modulus, &portable));
        EXPECT_EQ(bigHex(result), expected);
        ASSERT_TRUE(result.ModExp(base, exponent, modulus, &fastest));
        EXPECT_EQ(bigHex(result), expected);
        ++count;
    }
    // Guards against a script that printed little or nothing.
    EXPECT_GT(count, 1000);

    // A context made for another modulus is not used: the call makes its own.
    ASSERT_TRUE(importHex(modulus, "f00000000000000000000000000000000000000000000000000000000000000b", 4));
    ASSERT_TRUE(importHex(base, "1234567890abcdef1234567890abcdef", 4));
    ASSERT_TRUE(importHex(exponent, "10001", 4));
    MontgomeryContext other;
    BigInteger otherModulus;
    // The two moduli have the same width and the same low limbs and differ in the top hex digit
    // alone, so a comparison of less than the whole modulus would accept the wrong context.
    ASSERT_TRUE(importHex(otherModulus, "e00000000000000000000000000000000000000000000000000000000000000b", 4));
    ASSERT_TRUE(other.Build(otherModulus.GetLimbs(), 4));
    BigInteger expectedResult;
    // Computed without a context, as the reference for the call that is offered the wrong one.
    ASSERT_TRUE(expectedResult.ModExp(base, exponent, modulus));
    ASSERT_TRUE(result.ModExp(base, exponent, modulus, &other));
    EXPECT_TRUE(result.Equals(expectedResult));
}
