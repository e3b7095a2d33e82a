/*
 * Gives three files to a verifier made of two digest lists and expects a yes when either list
 * holds the file's SHA-256. Each file is asked about by path, by open descriptor and by content,
 * and the three answers must agree.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modules/framework/AnyModuleFileVerifier.h"
#include "platform/modules/DigestManifestVerifier.h"
#include "support/TempDir.h"

namespace
{
namespace kmf = korvan_modules_framework;

// The shipped digests and those the updater recorded each vouch for a file on their own; a file neither lists,
// or a verifier without lists, is refused whichever way it is asked.
TEST(AnyModuleFileVerifierTest, AFileOneOfTheListsHoldsIsTrusted)
{
    vqtest::TempDir temp("vq-any-verifier");
    const auto write = [&](const std::string& name, const std::string& text) {
        // The temporary stream closes at the end of this statement, so the text is written out
        // before the file is hashed.
        std::ofstream(temp / name, std::ios::binary) << text;
        return temp / name;
    };
    const auto shipped = write("shipped.dll", "shipped build");
    const auto updated = write("updated.dll", "updated build");
    const auto stranger = write("stranger.dll", "nobody's build");
    // sha256sum writes the lists, as the build does.
    ASSERT_EQ(std::system(("cd '" + temp.path().string() + "' && sha256sum shipped.dll > shipped.sha256 && " +
                           "sha256sum updated.dll > vouched.sha256")
                              .c_str()),
              0);
    // The commands ran after a cd into the directory, so the lists hold bare file names such as
    // shipped.dll, not full paths.
    const kmf::AnyModuleFileVerifier either({std::make_shared<kmf::DigestManifestVerifier>(temp / "shipped.sha256"),
                                             std::make_shared<kmf::DigestManifestVerifier>(temp / "vouched.sha256")});
    const kmf::AnyModuleFileVerifier none({});
    struct Case
    {
        std::filesystem::path file;
        bool trusted;
    };
    for (const Case& c : {Case{shipped, true}, Case{updated, true}, Case{stranger, false}})
    {
        EXPECT_EQ(either.verifyFile(c.file, 0), c.trusted) << c.file;
        const int descriptor = ::open(c.file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(descriptor, 0);
        EXPECT_EQ(either.verifyOpenedFile(descriptor, c.file), c.trusted) << c.file;
        ::close(descriptor);
        // The first two strings must equal what write() stored above. The stranger gets "x", whose
        // digest neither list has.
        const std::string bytes = c.file == shipped ? "shipped build" : c.file == updated ? "updated build" : "x";
        EXPECT_EQ(either.verifyContent(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), c.trusted);
        EXPECT_FALSE(none.verifyFile(c.file, 0));
    }
}

}  // namespace
