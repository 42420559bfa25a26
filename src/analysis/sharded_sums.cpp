#include "analysis/sharded_sums.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>

#include "analysis/parallel_for.h"
#include "analysis/report_keys.h"

namespace tallyscope {
namespace {

// Calls held in batches by all threads together, at 64 bytes each. Every thread holds a batch
// for every shard: more shards keep each shard's sums smaller, longer batches add more calls
// to them at a time. On sample files of 2,000 trunks by the hour, 512 shards of 2,048 calls on
// one thread add calls three times as fast as one shard, and on fifteen threads 68 shards of
// 1,024 calls half again as fast as 15 or 512.
constexpr std::size_t kHeldCalls = std::size_t{1} << 20;
constexpr std::size_t kBatchCalls = 1024;
constexpr std::size_t kMostShards = 512;
// A batch is handed over when it holds this much text too.
constexpr std::size_t kBatchText = 64 * 1024;

std::size_t shardOf(std::string_view key, std::size_t shards) {
    // The hash's high bits, mixed: a standard hash of a short text may leave low bits alike.
    const std::uint64_t hash = std::hash<std::string_view>{}(key)*0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>((hash >> 32) % shards);
}

void empty(CallBatch& batch) {
    batch.calls.clear();
    batch.text.clear();
}

}  // namespace

ShardShape ShardShape::forThreads(std::size_t threads) {
    threads = std::max<std::size_t>(threads, 1);
    ShardShape shape;
    shape.shards = std::clamp(kHeldCalls / (kBatchCalls * threads), threads, kMostShards);
    shape.batchCalls =
        std::clamp<std::size_t>(kHeldCalls / (shape.shards * threads), 128, 2 * kBatchCalls);
    return shape;
}

ShardedSums::ShardedSums(const ReportOptions& options, const ShardShape& shape)
    : options_(options), shape_(shape) {
    for (std::size_t i = 0; i < std::max<std::size_t>(shape.shards, 1); ++i) {
        shards_.emplace_back(options);
    }
}

ShardedSums::~ShardedSums() = default;

ShardedSums::Feeder::Feeder(ShardedSums& owner)
    : owner_(owner), own_(owner.options_), batches_(owner.shards_.size()) {}

ShardedSums::Feeder& ShardedSums::addFeeder() {
    const std::lock_guard lock(feeding_);
    feeders_.push_back(std::unique_ptr<Feeder>(new Feeder(*this)));
    return *feeders_.back();
}

void ShardedSums::Feeder::add(const Call& call) {
    CountedCall counted;
    if (!own_.count(call, counted)) {
        return;
    }
    key_.clear();
    appendGroupKey(call, owner_.options_.keys, key_);
    const std::size_t shard = batches_.size() == 1 ? 0 : shardOf(key_, batches_.size());
    CallBatch& batch = batches_[shard];
    counted.textOffset = static_cast<std::uint32_t>(batch.text.size());
    counted.keyLength = static_cast<std::uint32_t>(key_.size());
    batch.text += key_;
    if (counted.has(CountedCall::kLongCause)) {
        counted.causeLength = static_cast<std::uint32_t>(call.cause.size());
        batch.text += call.cause;
    }
    batch.calls.push_back(counted);
    if (batch.calls.size() >= owner_.shape_.batchCalls || batch.text.size() >= kBatchText) {
        send(shard);
    }
}

void ShardedSums::Feeder::send(std::size_t shard) {
    Shard& target = owner_.shards_[shard];
    CallBatch& batch = batches_[shard];
    std::unique_lock adding(target.adding, std::try_to_lock);
    if (adding.owns_lock()) {
        addBatch(target.sums, batch);
        empty(batch);
        owner_.drain(target);
        return;
    }
    {
        const std::lock_guard queueing(target.queueing);
        if (target.queue.size() < owner_.shape_.mostQueued) {
            target.queue.push_back(std::move(batch));
            batch = CallBatch();
            if (!target.spares.empty()) {
                batch = std::move(target.spares.back());
                target.spares.pop_back();
            }
            return;
        }
    }
    addBatch(own_, batch);
    empty(batch);
}

void ShardedSums::addBatch(TrafficAccumulator& sums, const CallBatch& batch) {
    const std::string_view text = batch.text;
    for (const CountedCall& call : batch.calls) {
        sums.addCounted(text.substr(call.textOffset, call.keyLength), call,
                        text.substr(call.textOffset + call.keyLength, call.causeLength));
    }
}

void ShardedSums::drain(Shard& shard) {
    for (;;) {
        std::vector<CallBatch> queued;
        {
            const std::lock_guard queueing(shard.queueing);
            if (shard.queue.empty()) {
                return;
            }
            queued.swap(shard.queue);
        }
        for (CallBatch& batch : queued) {
            addBatch(shard.sums, batch);
            empty(batch);
        }
        const std::lock_guard queueing(shard.queueing);
        for (CallBatch& batch : queued) {
            if (shard.spares.size() < 2) {
                shard.spares.push_back(std::move(batch));
            }
        }
    }
}

void ShardedSums::mergeInto(TrafficAccumulator& sums) {
    // What is still queued or held by the feeders, each shard on a thread of its own: in the
    // order it was fed, the queued batches having been sent first.
    parallelFor(shards_.size(), [&](std::size_t i) {
        Shard& shard = shards_[i];
        drain(shard);
        for (const std::unique_ptr<Feeder>& feeder : feeders_) {
            addBatch(shard.sums, feeder->batches_[i]);
            feeder->batches_[i] = CallBatch();
        }
        shard.spares.clear();
    });
    std::vector<TrafficAccumulator*> parts;
    for (Shard& shard : shards_) {
        parts.push_back(&shard.sums);
    }
    for (const std::unique_ptr<Feeder>& feeder : feeders_) {
        parts.push_back(&feeder->own_);
    }
    sums.mergeAll(parts);
}

}  // namespace tallyscope
