// Ingest into PostgreSQL through libpq: rows loaded with COPY, the ledger beside them.
#pragma once

#include <memory>
#include <string>

#include "ingest/ingest_target.h"

namespace tallyscope {

// `connection`: a libpq connection URI ("postgresql://..."), or "" for the standard PG*
// environment variables and ~/.pgpass. Connects on connect().
std::unique_ptr<IngestTarget> makePostgresTarget(const std::string& connection);

// The connection text as messages may show it: the same settings, the password left out.
std::string redactedConnection(const std::string& connection);

}  // namespace tallyscope
