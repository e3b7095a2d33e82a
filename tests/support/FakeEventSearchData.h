/*
 * Replaces event searching with canned answers, so no query text is ever run. Searches that return
 * void leave only their name in the script, while the reading operations answer from it
 * independently of any search made before. A test therefore scripts the found rows or events
 * itself and checks the recorded names to learn which search was chosen.
 */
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
    std::vector<sql_common::BasicEventInfo> getEventsMatchingQuery(const std::string&) override
    {
        return script.call<std::vector<sql_common::BasicEventInfo>>("getEventsMatchingQuery");
    }
    void searchActionsDirect(ESqlStatement, const std::vector<std::int32_t>&, std::int32_t, std::int64_t,
                             const std::string&, std::int32_t) override
    {
        return script.call<void>("searchActionsDirect");
    }
    std::optional<std::int64_t> getSearchRowsFound(std::int32_t) override
    {
        // Three outcomes can be scripted: std::nullopt, which is also the default, an optional
        // holding 0, and an optional holding a positive count.
        return script.call<std::optional<std::int64_t>>("getSearchRowsFound");
    }
    std::uint64_t updateBackgroundTaskSearchResults(std::int32_t, ESqlStatement) override
    {
        // The answer must be stored as std::uint64_t; a plain 3 is an int and makes the cast throw
        // std::bad_any_cast.
        return script.call<std::uint64_t>("updateBackgroundTaskSearchResults");
    }
    void copySearchBufferToSearchResults() override { script.call<void>("copySearchBufferToSearchResults"); }
    std::optional<std::string> getNewAdvancedSearchQueryName(std::string_view) override
    {
        return script.call<std::optional<std::string>>("getNewAdvancedSearchQueryName");
    }
    void searchActions(ESqlStatement, std::int32_t, std::int32_t, std::int64_t, std::int64_t, const std::string&,
                       std::int32_t, std::int64_t) override
    {
        // Each search variant records its own full name and count() compares whole strings, so
        // counting "searchActions" leaves out "searchActionsDirect" and the joined variants.
        script.call<void>("searchActions");
    }
    void searchActionsByJoinedDirectoryFile(std::int32_t, std::int32_t, std::int64_t, std::int64_t, const std::string&,
                                            const std::string&, std::int64_t) override
    {
        script.call<void>("searchActionsByJoinedDirectoryFile");
    }
    void searchActionsByJoinedMountPointDirectoryFile(std::int32_t, std::int32_t, std::int64_t, std::int64_t,
                                                      std::uint32_t, const std::string&, const std::string&,
                                                      std::int64_t) override
    {
        script.call<void>("searchActionsByJoinedMountPointDirectoryFile");
    }
    void searchActionsByJoinedMountPointDirectory(std::int32_t, std::int32_t, std::int64_t, std::int64_t, std::uint32_t,
                                                  const std::string&, std::int64_t) override
    {
        script.call<void>("searchActionsByJoinedMountPointDirectory");
    }
    void populateAdvancedSearchResults(const std::vector<da::SearchResultRow>&) override
    {
        // The rows are dropped, so a test that checks their content has to override this and keep
        // them.
        script.call<void>("populateAdvancedSearchResults");
    }

    FakeDataScript script;
};

}  // namespace vqtest
