#pragma once

#include "worker_pool.h"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace core {

/// The one driver of the file conversions: reads a file block by block,
/// converts the blocks on a pool of threads and writes them in the order they
/// were read. A few blocks for each thread are on their way at a time, so
/// memory stays flat whatever the size of the file; the output does not
/// depend on the number of threads.
///
/// @tparam Block default-constructible; a block is used again for a later
///         part of the file, so the buffers it holds keep their memory
/// @param[in] threads threads that convert; 0 for one per core, 1 to convert
///            on the calling thread
/// @param[in] read `bool read(Block &)`, on the calling thread: fills the
///            block with the next part of the file; false when nothing was
///            left. What it throws ends the run at once.
/// @param[in] convert `void convert(Block &)`, on any thread: converts the
///            block. What it throws (out of memory) ends the run in the
///            block's turn, in place of writing it.
/// @param[in] write `void write(Block &)`, on the calling thread, in order:
///            hands the converted block on. What it throws (a line that could
///            not be converted) ends the run; no later block is written.
template <class Block, class Read, class Convert, class Write>
void StreamBlocks(unsigned threads, Read &&read, Convert &&convert, Write &&write) {
    if (threads == 0) {
        threads = std::max(1U, std::thread::hardware_concurrency());
    }
    // Each on its own cache lines: the threads write their blocks' outputs
    // side by side.
    struct alignas(64) Slot {
        Block block;
        std::exception_ptr fault;
        bool done = false; // the pool's
    };
    const auto run = [&convert](Slot &slot) {
        slot.fault = nullptr;
        try {
            convert(slot.block);
        } catch (...) {
            slot.fault = std::current_exception();
        }
    };
    // Two for each thread, one converted while the other waits: enough to
    // keep every thread busy; more only cost memory.
    const std::size_t ahead = threads > 1 ? 2 * std::size_t{threads} : 1;
    std::deque<std::unique_ptr<Slot>> inFlight;
    std::vector<std::unique_ptr<Slot>> spare;
    // Declared after the slots: on an error its threads are joined before
    // the slots they may still be working on go away.
    std::optional<WorkerPool<Slot>> pool;
    if (threads > 1) {
        pool.emplace(threads, run);
    }
    const auto writeOldest = [&] {
        Slot &slot = *inFlight.front();
        if (pool) {
            pool->Wait(slot);
        }
        if (slot.fault) {
            std::rethrow_exception(slot.fault);
        }
        write(slot.block);
        spare.push_back(std::move(inFlight.front()));
        inFlight.pop_front();
    };
    for (;;) {
        std::unique_ptr<Slot> slot;
        if (spare.empty()) {
            slot = std::make_unique<Slot>();
        } else {
            slot = std::move(spare.back());
            spare.pop_back();
        }
        if (!read(slot->block)) {
            break;
        }
        if (pool) {
            pool->Submit(*slot);
        } else {
            run(*slot);
        }
        inFlight.push_back(std::move(slot));
        if (inFlight.size() >= ahead) {
            writeOldest();
        }
    }
    while (!inFlight.empty()) {
        writeOldest();
    }
}

} // namespace core
