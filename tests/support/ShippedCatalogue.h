#pragma once

#include <filesystem>
#include <memory>

#include "db/EDbmsType.h"
#include "db/statements/SqlStatementsHandler.h"

namespace vqtest
{

// The shipped statement catalogue for MySQL, read from the source tree.
inline std::unique_ptr<dbc::SqlStatementsHandler> shippedMySqlCatalogue()
{
    return std::make_unique<dbc::SqlStatementsHandler>(dbc::EDbmsType_MySQL,
                                                       std::filesystem::path(VQ_SOURCE_DIR) / "db/data/statements");
}

}  // namespace vqtest
