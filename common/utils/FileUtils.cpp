/*
 * Hashes bytes, reads whole files and adds up directory sizes. Paths arrive as UTF-16 and are
 * converted to UTF-8 before they reach the file system. The directory walk keeps its own list of
 * folders still to visit, and an error inside it costs only the entries concerned.
 */
#include "common/utils/FileUtils.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <utility>
#include <vector>

#include <boost/filesystem.hpp>
#include <openssl/evp.h>

#include "common/utils/TextConversion.h"

namespace utils
{

bool computeSha1(Sha1Digest& out, const void* data, std::size_t length)
{
    unsigned int size = 0;
    // SHA-1 yields 20 bytes, exactly the size of Sha1Digest. The one-shot call needs no context
    // from the caller.
    EVP_Digest(data, length, out.data(), &size, EVP_sha1(), nullptr);
    return true;
}

std::string readFile(const std::u16string& path, bool binary)
{
    std::ifstream file(toUtf8(path), binary ? std::ios::in | std::ios::binary : std::ios::in);
    // A missing file and an empty one look the same to the caller.
    if (!file.is_open())
        return {};
    std::ostringstream content;
    content << file.rdbuf();
    return std::move(content).str();
}

std::uint64_t directorySize(const std::filesystem::path& directory) noexcept
{
    std::uint64_t total = 0;
    try
    {
        std::vector<std::filesystem::path> pending{directory};
        while (!pending.empty())
        {
            const std::filesystem::path current = std::move(pending.back());
            pending.pop_back();
            // Fresh for each folder, so a failure in one does not stop the others.
            std::error_code error;
            std::filesystem::directory_iterator it(current, std::filesystem::directory_options::skip_permission_denied,
                                                   error);
            for (; !error && it != std::filesystem::directory_iterator(); it.increment(error))
            {
                std::error_code entryError;
                // is_directory follows links, so this pair means a link to a directory; skipping
                // it also prevents endless loops. A link to a file goes on and counts with the
                // size of its target.
                if (it->is_symlink(entryError) && it->is_directory(entryError))
                    continue;
                if (it->is_directory(entryError))
                {
                    pending.push_back(it->path());
                    continue;
                }
                const auto size = it->file_size(entryError);
                // On failure file_size returns the largest possible value, which must not enter
                // the sum.
                if (!entryError)
                    total += size;
            }
        }
    }
    catch (...)
    {
        // Only an allocation can throw here: the sum so far is what could be read.
    }
    return total;
}

std::uint64_t directorySize(const std::u16string& path)
{
    const boost::filesystem::path root(toUtf8(path));
    // The walk itself would report an unreadable root as 0, so opening it here first makes that
    // case an exception.
    boost::filesystem::directory_iterator probe(root);  // throws when the directory itself cannot be read
    return directorySize(std::filesystem::path(root.string()));
}

}  // namespace utils
