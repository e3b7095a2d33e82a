#pragma once

// The console handler of FrontendRoutesFixture with the stored events of two computers, written by the real
// event writer: one synthetic upload on pc-lab (200), which bob sees, another on pc-sales (100), which he does
// not. Both uploads name the rule 9301 of family 9300, which the fixture adds first.

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "app/routing/StoredEventsSource.h"
#include "support/WriterSyntheticUpload.h"
#include "tests/app/routing/FrontendRoutesFixture.h"
#include "tests/app/routing/StoredUploadWriter.h"

namespace frontendtest
{

class StoredEventsRoutesFixture : public FrontendRoutesFixture
{
protected:
    StoredEventsRoutesFixture()
    {
        rebind(storedEventsServices());
        world.database.query("INSERT INTO rules (id, family_id, guid, name, xml, enabled) VALUES (9301, 9300, NULL, "
                             "'read back', '<rule/>', 1)");
        uploads.write(200, vqtest::makeWriterSyntheticUpload("lab", 9301, 9300));
        uploads.write(100, vqtest::makeWriterSyntheticUpload("sales", 9301, 9300));
    }

    // The fixture's services with the stored events: a test that needs more collaborators adds them and rebinds.
    web::FrontendConsoleServices storedEventsServices()
    {
        web::FrontendConsoleServices services = baseServices();
        services.storedEvents = &source;
        return services;
    }

    // The first column of a query's rows, as numbers, in the order the query gives them.
    std::vector<std::int64_t> numbers(const std::string& sql)
    {
        std::vector<std::int64_t> values;
        std::istringstream rows(world.database.query(sql));
        for (std::string line; std::getline(rows, line);)
            if (!line.empty())
                values.push_back(std::stoll(line));
        return values;
    }

    application::StoredEventsSource source{world.database.log, world.database.connections(),
                                           world.database.statementsHandler(), &world.configuration, nullptr};
    StoredUploadWriter uploads{world.database};
};

}  // namespace frontendtest
