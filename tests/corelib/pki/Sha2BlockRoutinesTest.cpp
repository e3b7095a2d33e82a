/*
 * Checks the accelerated SHA-1, SHA-256 and SHA-512 block routines from two sides: what they
 * compute and which one gets picked. The first test feeds equal chaining words and input to a
 * SHA-256 or SHA-512 candidate and to its portable counterpart, then compares the resulting state.
 * The second test rebuilds the expected choice from the processor checks and compares it with what
 * the selecting functions return. Both tests consult the processor checks and the null state of
 * the routine pointers, so the set of routines covered depends on the machine.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "corelib/pki/hash/Sha1BlockRoutines.h"
#include "corelib/pki/hash/Sha2BlockRoutines.h"

namespace
{

// Takes the low eight bits of one generator output per byte, so equal size and seed give equal
// bytes and a failing case can be repeated.
std::vector<std::uint8_t> seededBytes(std::size_t size, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(size);
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(random());
    return bytes;
}

// Every routine the processor can run compresses like the portable one, from random chaining words,
// for runs of blocks that start at every alignment (the routines read unaligned input).
TEST(Sha2BlockRoutinesTest, EveryRoutineThisProcessorRunsCompressesLikeThePortableOne)
{
    // A candidate is called only when its pointer is set and the processor check, taken while the
    // table is built, succeeded.
    struct Routine256
    {
        const char* name;
        corelib::Sha256BlockRoutine routine;
        bool runs;
    };
    const Routine256 routines256[] = {
        {"SHA extensions", corelib::sha256BlocksShaExtensions, corelib::cpuSupportsShaExtensions()},
        {"AVX2/BMI2", corelib::sha256BlocksAvx2Bmi2, corelib::cpuSupportsAvx2Bmi2()},
    };
    struct Routine512
    {
        const char* name;
        corelib::Sha512BlockRoutine routine;
        bool runs;
    };
    const Routine512 routines512[] = {
        {"AVX2/BMI2", corelib::sha512BlocksAvx2Bmi2, corelib::cpuSupportsAvx2Bmi2()},
    };

    int compared = 0;
    // Zero blocks is a case too: the candidate must then leave the same state as the portable
    // routine.
    for (std::uint64_t blocks = 0; blocks <= 5; ++blocks)
    {
        for (std::size_t offset = 0; offset < 4; ++offset)
        {
            // Offsets stay below 16, so each pair gets its own seed: 2 blocks at offset 3 give 35,
            // and the chaining words use 1035.
            const auto seed = static_cast<std::uint32_t>(blocks * 16 + offset);
            // Sized for SHA-512, whose blocks are 128 bytes; SHA-256 blocks are 64 bytes, so those
            // routines read only the first half of the run.
            const auto input = seededBytes(offset + 128 * blocks, seed);
            // Eight 64-bit words for SHA-512; SHA-256 copies just the first 32 bytes.
            const auto chaining = seededBytes(64, seed + 1000);
            for (const auto& r : routines256)
            {
                // Calling a routine whose instructions the processor lacks would end the test
                // process, so this check must come before the call.
                if (!r.runs || r.routine == nullptr)
                    continue;
                std::uint32_t expected[8];
                std::uint32_t actual[8];
                std::memcpy(expected, chaining.data(), sizeof expected);
                std::memcpy(actual, chaining.data(), sizeof actual);
                corelib::sha256BlocksPortable(expected, input.data() + offset, blocks);
                r.routine(actual, input.data() + offset, blocks);
                EXPECT_EQ(0, std::memcmp(expected, actual, sizeof expected))
                    << r.name << ", " << blocks << " blocks at offset " << offset;
                ++compared;
            }
            for (const auto& r : routines512)
            {
                if (!r.runs || r.routine == nullptr)
                    continue;
                std::uint64_t expected[8];
                std::uint64_t actual[8];
                std::memcpy(expected, chaining.data(), sizeof expected);
                std::memcpy(actual, chaining.data(), sizeof actual);
                corelib::sha512BlocksPortable(expected, input.data() + offset, blocks);
                r.routine(actual, input.data() + offset, blocks);
                EXPECT_EQ(0, std::memcmp(expected, actual, sizeof expected))
                    << r.name << ", " << blocks << " blocks at offset " << offset;
                ++compared;
            }
        }
    }
    // Without a single comparison the test would pass having proved nothing, so it reports a skip
    // instead.
    if (compared == 0)
        GTEST_SKIP() << "this processor runs only the portable routines";
}

// The process keeps the fastest routine the processor has, and keeps the same one afterwards.
TEST(Sha2BlockRoutinesTest, TheChosenRoutineIsTheBestThisProcessorRunsAndStaysChosen)
{
    // The order of the branches is the expected priority: SHA extensions win over AVX2/BMI2 when
    // both are available.
    corelib::Sha256BlockRoutine expected256 = &corelib::sha256BlocksPortable;
    if (corelib::cpuSupportsShaExtensions() && corelib::sha256BlocksShaExtensions != nullptr)
        expected256 = corelib::sha256BlocksShaExtensions;
    else if (corelib::cpuSupportsAvx2Bmi2() && corelib::sha256BlocksAvx2Bmi2 != nullptr)
        expected256 = corelib::sha256BlocksAvx2Bmi2;
    corelib::Sha1BlockRoutine expected1 = &corelib::sha1BlocksPortable;
    if (corelib::cpuSupportsShaExtensions() && corelib::sha1BlocksShaExtensions != nullptr)
        expected1 = corelib::sha1BlocksShaExtensions;
    corelib::Sha512BlockRoutine expected512 = &corelib::sha512BlocksPortable;
    if (corelib::cpuSupportsAvx2Bmi2() && corelib::sha512BlocksAvx2Bmi2 != nullptr)
        expected512 = corelib::sha512BlocksAvx2Bmi2;

    // Each selector is asked twice, so a choice that changed after the first call would show up in
    // the second.
    EXPECT_EQ(corelib::sha1BlockRoutine(), expected1);
    EXPECT_EQ(corelib::sha1BlockRoutine(), expected1);
    EXPECT_EQ(corelib::sha256BlockRoutine(), expected256);
    EXPECT_EQ(corelib::sha256BlockRoutine(), expected256);
    EXPECT_EQ(corelib::sha512BlockRoutine(), expected512);
    EXPECT_EQ(corelib::sha512BlockRoutine(), expected512);
}

}  // namespace
