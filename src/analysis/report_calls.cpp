/*
 * Runs a report from reading the files to the finished figures, and checks beforehand what
 * catalogue entries can supply for it. Calls are read in parallel, filtered, and added through
 * feeders into sharded sums, which are merged into one accumulator only after the reading has
 * returned.
 */
#include "analysis/report_calls.h"

#include "analysis/sharded_sums.h"
#include "analysis/traffic_accumulator.h"
#include "calls/call_extractor.h"
#include "query/parallel_slices.h"
#include "reader/catalogue.h"

namespace tallyscope {

ReportRun reportCalls(CallReadOptions read, const ReportOptions& options,
                      const std::vector<CallCondition>& where, Progress* progress) {
    // Overrides the caller's roles: a role that only a condition uses must be asked for too, or
    // the filter would have nothing to test.
    read.roles = reportRoles(options.keys);
    for (const CallCondition& condition : where) {
        read.roles |= roleBit(condition.role);
    }
    ShardedSums sharded(options, ShardShape::forThreads(workerCount(read.threads)));
    ReportRun run;
    run.files = forEachCallParallel(
        read,
        [&]() -> std::function<void(const Call&)> {
            // Each consumer handed out has a feeder of its own. A call must meet all the
            // conditions, so an empty list lets every call through.
            ShardedSums::Feeder* feeder = &sharded.addFeeder();
            return [feeder, &where](const Call& call) {
                for (const CallCondition& condition : where) {
                    if (!callMatches(condition, call)) {
                        return;
                    }
                }
                feeder->add(call);
            };
        },
        progress);
    run.sums.reset(new TrafficAccumulator(options));
    TrafficAccumulator& sums = *run.sums;
    sharded.mergeInto(sums);
    std::vector<std::string> fileNames;
    for (const CallFile& file : run.files) {
        fileNames.push_back(file.path);
    }
    run.report = makeTrafficReport(std::move(sums), fileNames);
    return run;
}

std::vector<std::string> roleProblems(const std::vector<int>& entries,
                                      const std::vector<ReportKey>& keys, bool& fatal) {
    std::vector<std::string> problems;
    // Reset on entry, so the caller's earlier value does not matter. Only a missing role that a
    // report key needs is fatal; the notes below leave it alone.
    fatal = false;
    for (int index : entries) {
        const CatalogueEntry& entry = Catalogue()[static_cast<std::size_t>(index)];
        const CallRoleSet given = CallExtractor(entry, kAllCallRoles).rolesGiven();
        const std::string name = "entry " + std::to_string(index);
        for (const ReportKey& key : keys) {
            if (key.kind == ReportKey::Kind::Role && (given & roleBit(key.role)) == 0) {
                problems.push_back(name + " has no " + std::string(callRoleName(key.role)));
                fatal = true;
            }
        }
        // A start or an end satisfies this test, and a duration or an end the next, so an entry
        // with a start alone gets only the second note.
        if ((given & (roleBit(CallRole::Start) | roleBit(CallRole::End))) == 0) {
            problems.push_back(name +
                               " has no start: its calls are in the totals, not in the "
                               "traffic");
        } else if ((given & (roleBit(CallRole::Duration) | roleBit(CallRole::End))) == 0) {
            problems.push_back(name + " has no duration: its calls carry no traffic");
        }
    }
    return problems;
}

}  // namespace tallyscope
