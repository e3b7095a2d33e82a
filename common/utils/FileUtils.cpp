#include "common/utils/FileUtils.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include <boost/filesystem.hpp>
#include <openssl/evp.h>

#include "common/utils/TextConversion.h"

namespace utils
{

bool computeSha1(Sha1Digest& out, const void* data, std::size_t length)
{
    unsigned int size = 0;
    EVP_Digest(data, length, out.data(), &size, EVP_sha1(), nullptr);
    return true;
}

std::string readFile(const std::u16string& path, bool binary)
{
    std::ifstream file(toUtf8(path), binary ? std::ios::in | std::ios::binary : std::ios::in);
    if (!file.is_open())
        return {};
    std::ostringstream content;
    content << file.rdbuf();
    return std::move(content).str();
}

std::uint64_t directorySize(const std::u16string& path)
{
    namespace fs = boost::filesystem;
    std::uint64_t total = 0;
    for (fs::recursive_directory_iterator it(fs::path(toUtf8(path))), end; it != end; ++it)
    {
        boost::system::error_code ec;
        if (fs::is_directory(it->path(), ec))
            continue;
        const auto size = fs::file_size(it->path(), ec);
        if (!ec)
            total += size;
    }
    return total;
}

}  // namespace utils
