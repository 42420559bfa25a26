// A traffic report's sums on many threads, split by group: each call is handed, in batches,
// to the shard its group's key hashes to, so that a group's sums are kept once, by one thread
// at a time, instead of once on every thread and merged. With many more shards than threads
// the sums of a shard are small enough to stay in a core's cache while a batch is added to
// them, even on one thread, where calls of all groups come mixed.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "analysis/traffic_accumulator.h"

namespace tallyscope {

// Calls counted, with the texts they refer to (keys, long causes), for one shard.
struct CallBatch {
    std::vector<CountedCall> calls;
    std::string text;
};

// How the sums are split and the calls handed over.
struct ShardShape {
    std::size_t shards = 1;
    std::size_t batchCalls = 1024;  // a batch is handed over when it holds this many calls
    std::size_t mostQueued = 16;    // batches a busy shard keeps waiting

    // For `threads` feeding threads: many shards, and batches as long as the calls all
    // threads hold for all shards stay within a fixed number.
    static ShardShape forThreads(std::size_t threads);
};

class ShardedSums {
  public:
    ShardedSums(const ReportOptions& options, const ShardShape& shape);
    ~ShardedSums();
    ShardedSums(const ShardedSums&) = delete;
    ShardedSums& operator=(const ShardedSums&) = delete;

    // One per reading thread. A shard busy with another thread takes the batch into its queue;
    // when the queue is full too (calls of one group at a time, say) the feeder adds the batch
    // to sums of its own, so no thread ever waits.
    class Feeder {
      public:
        void add(const Call& call);

      private:
        friend class ShardedSums;
        explicit Feeder(ShardedSums& owner);
        void send(std::size_t shard);

        ShardedSums& owner_;
        TrafficAccumulator own_;          // the calls' counts, and batches no shard could take
        std::vector<CallBatch> batches_;  // by shard
        std::string key_;
    };

    // A new feeder, for the calling thread; it lives as long as these sums.
    Feeder& addFeeder();
    // Everything fed, added to `sums` on all cores; these sums are spent.
    void mergeInto(TrafficAccumulator& sums);

  private:
    struct Shard {
        explicit Shard(const ReportOptions& options) : sums(options) {}
        std::mutex adding;  // held by the thread adding to `sums`
        TrafficAccumulator sums;
        std::mutex queueing;
        std::vector<CallBatch> queue;   // batches waiting for `adding`
        std::vector<CallBatch> spares;  // emptied, for feeders to fill again
    };
    static void addBatch(TrafficAccumulator& sums, const CallBatch& batch);
    // Adds the queued batches to the shard, whose `adding` the caller holds.
    void drain(Shard& shard);

    const ReportOptions& options_;
    const ShardShape shape_;
    std::deque<Shard> shards_;
    std::mutex feeding_;
    std::vector<std::unique_ptr<Feeder>> feeders_;
};

}  // namespace tallyscope
