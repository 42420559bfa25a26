// A traffic report of records already indexed, such as the rows a viewer shows (a filter
// applies): each record read as a call through its type's roles, on all cores.
#pragma once

#include "analysis/traffic_report.h"
#include "query/row_selection.h"
#include "reader/progress.h"
#include "reader/record_index.h"
#include "records/decode_context.h"

namespace tallyscope {

// Throws Cancelled when `progress` is cancelled, ReportError as makeTrafficReport does.
TrafficReport reportRows(const RecordIndex& index, const DecodeContext& context, RowSelection rows,
                         const ReportOptions& options, Progress* progress = nullptr,
                         unsigned threads = 0);

}  // namespace tallyscope
