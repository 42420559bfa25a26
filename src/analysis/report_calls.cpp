#include "analysis/report_calls.h"

#include <memory>
#include <mutex>

#include "analysis/traffic_accumulator.h"
#include "calls/call_extractor.h"
#include "reader/catalogue.h"

namespace tallyscope {

ReportRun reportCalls(CallReadOptions read, const ReportOptions& options,
                      const std::vector<CallCondition>& where, Progress* progress) {
    read.roles = reportRoles(options.keys);
    for (const CallCondition& condition : where) {
        read.roles |= roleBit(condition.role);
    }
    std::mutex partsMutex;
    std::vector<std::unique_ptr<TrafficAccumulator>> parts;
    ReportRun run;
    run.files = forEachCallParallel(
        read,
        [&]() -> std::function<void(const Call&)> {
            auto part = std::make_unique<TrafficAccumulator>(options);
            TrafficAccumulator* sums = part.get();
            {
                std::lock_guard lock(partsMutex);
                parts.push_back(std::move(part));
            }
            return [sums, &where](const Call& call) {
                for (const CallCondition& condition : where) {
                    if (!callMatches(condition, call)) {
                        return;
                    }
                }
                sums->add(call);
            };
        },
        progress);
    TrafficAccumulator sums(options);
    std::vector<TrafficAccumulator*> partPointers;
    for (auto& part : parts) {
        partPointers.push_back(part.get());
    }
    sums.mergeAll(partPointers);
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
