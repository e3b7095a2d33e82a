#pragma once

#include "db/access/IEventSearchData.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one). A test that needs an
// operation to fill its outputs overrides it.
class FakeEventSearchData : public da::IEventSearchData
{
public:
    bool getEventsMatchingQuery(const std::string&, std::vector<sql_common::BasicEventInfo>&) override
    {
        return script.call<bool>("getEventsMatchingQuery");
    }
    void searchActionsDirect(ESqlStatement, const std::vector<std::int32_t>&, std::int32_t, std::int64_t,
                             const std::string&, std::int32_t) override
    {
        return script.call<void>("searchActionsDirect");
    }
    bool getSearchRowsFound(std::int32_t, std::int64_t*) override { return script.call<bool>("getSearchRowsFound"); }
    bool updateBackgroundTaskSearchResults(std::int32_t, ESqlStatement) override
    {
        return script.call<bool>("updateBackgroundTaskSearchResults");
    }
    bool copySearchBufferToSearchResults() override { return script.call<bool>("copySearchBufferToSearchResults"); }
    bool getNewAdvancedSearchQueryName(std::string_view, std::string*) override
    {
        return script.call<bool>("getNewAdvancedSearchQueryName");
    }
    bool searchActions(ESqlStatement, std::int32_t, std::int32_t, std::int64_t, std::int64_t, const std::string&,
                       std::int32_t, std::int64_t) override
    {
        return script.call<bool>("searchActions");
    }
    bool searchActionsByJoinedDirectoryFile(std::int32_t, std::int32_t, std::int64_t, std::int64_t, const std::string&,
                                            const std::string&, std::int64_t) override
    {
        return script.call<bool>("searchActionsByJoinedDirectoryFile");
    }
    bool searchActionsByJoinedMountPointDirectoryFile(std::int32_t, std::int32_t, std::int64_t, std::int64_t,
                                                      std::uint32_t, const std::string&, const std::string&,
                                                      std::int64_t) override
    {
        return script.call<bool>("searchActionsByJoinedMountPointDirectoryFile");
    }
    bool searchActionsByJoinedMountPointDirectory(std::int32_t, std::int32_t, std::int64_t, std::int64_t, std::uint32_t,
                                                  const std::string&, std::int64_t) override
    {
        return script.call<bool>("searchActionsByJoinedMountPointDirectory");
    }
    bool populateAdvancedSearchResults(const std::vector<da::SearchResultRow>&) override
    {
        return script.call<bool>("populateAdvancedSearchResults");
    }

    FakeDataScript script;
};

}  // namespace vqtest
