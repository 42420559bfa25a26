// Ingest into an SQLite database: the tables of the SQLite export, and the ledger beside them.
#pragma once

#include <memory>
#include <string>

#include "ingest/ingest_target.h"

namespace tallyscope {

// Created when missing. Written in write-ahead-log mode, so that a kill at any moment leaves
// each file's transaction done or undone.
std::unique_ptr<IngestTarget> makeSqliteTarget(const std::string& path);

}  // namespace tallyscope
