#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corelib
{
class RegistryStore;
}

namespace updater
{
// The small values the updater keeps between runs (default servers, last update times, download validators). A
// store is opened from an address: "file://" and a profile file's path (its section "Settings"), or "reg://" and a
// registry key of the machine registry; any other address, or one that does not open, gives no store, and callers
// treat a missing store as one without values. An operation a back-end lacks answers false.
class OptionStore
{
public:
    enum class Kind
    {
        // The store's own "Settings" scope: the key below HKEY_LOCAL_MACHINE, or the profile file's section.
        Settings = 1,
        // A registry key given with its root's name ("HKEY_CURRENT_USER\..."); profile files have none.
        RootKey = 2,
    };

    // section is the extra text of a "Settings" registry key, put between the key and "Settings"; registry is the
    // machine registry "reg://" addresses open in (none: no registry store opens).
    static std::unique_ptr<OptionStore> open(std::string_view address, std::string_view section = {},
                                             Kind kind = Kind::Settings, corelib::RegistryStore* registry = nullptr);

    virtual ~OptionStore() = default;
    OptionStore(const OptionStore&) = delete;
    OptionStore& operator=(const OptionStore&) = delete;

    // The operations of both back-ends.
    virtual bool readString(std::string_view name, std::string& text) const = 0;
    virtual bool readDword(std::string_view name, std::uint32_t& value) const = 0;
    virtual bool writeDword(std::string_view name, std::uint32_t value) = 0;
    virtual bool writeString(std::string_view name, std::string_view text) = 0;
    // A value that does not exist counts as deleted.
    virtual bool deleteValue(std::string_view name) = 0;
    // Registry only.
    virtual bool readBinary(std::string_view name, std::string& data) const;
    virtual bool readQword(std::string_view name, std::uint64_t& value) const;
    virtual bool writeBinary(std::string_view name, std::string_view data);
    virtual bool writeQword(std::string_view name, std::uint64_t value);
    // Removes every value and subkey below the store's key.
    virtual bool deleteTree();

    // The same reads as values: none when the value is missing (for numbers also when it holds no digits or the
    // missing marker 2147483647).
    std::optional<std::uint32_t> readNumber(std::string_view name) const;
    std::optional<std::string> readText(std::string_view name) const;
    bool writeNumber(std::string_view name, std::uint32_t value) { return writeDword(name, value); }
    bool writeText(std::string_view name, std::string_view text) { return writeString(name, text); }

protected:
    OptionStore() = default;
};

}  // namespace updater
