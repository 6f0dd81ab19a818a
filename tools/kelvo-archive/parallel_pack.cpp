/*
 * Packs files on worker threads and returns the results in their original order. Workers claim
 * indexes under the mutex, do the slow reading and packing outside it, and leave each result in
 * its slot of done_, where Next waits for it. One condition variable serves both sides: workers
 * wait for room, the caller for a result.
 */
#include "parallel_pack.h"

#include <exception>
#include <system_error>

#include "file_io.h"

namespace kelvo::archive_cli {

ParallelPacker::ParallelPacker(std::vector<std::filesystem::path> paths, unsigned jobs,
                               const kelvo::rarpack::PackerOptions& options, bool store)
    : paths_(std::move(paths)),
      options_(options),
      store_(store),
      maxAhead_(2 * static_cast<size_t>(jobs == 0 ? 1 : jobs)),
      done_(paths_.size()) {
  for (unsigned i = 0; i < jobs && i < paths_.size(); ++i) {
    try {
      threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      break;  // fewer threads, or none: Next() then does the work itself
    }
  }
}

ParallelPacker::~ParallelPacker() {
  {
    // Set under the lock, so a worker about to wait cannot miss the change and sleep on while join
    // waits for it.
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : threads_) t.join();
}

ParallelPacker::Item ParallelPacker::Process(size_t index,
                                             std::optional<kelvo::rarpack::Rar20Packer>& packer) {
  Item item;
  try {
    if (!ReadWholeFile(paths_[index], item.data, &item.error)) {
      item.error = "cannot read: " + item.error;
      return item;
    }
    if (!store_ && !item.data.empty()) {
      if (!packer) packer.emplace(options_);
      item.packed = packer->Pack(item.data, false);
    }
  } catch (const std::exception& e) {  // out of memory, in practice
    // An exception leaving a worker thread would end the program, so it becomes the item's error
    // and partial data is dropped.
    item = Item{};
    item.error = e.what();
  }
  return item;
}

void ParallelPacker::Work() {
  std::optional<kelvo::rarpack::Rar20Packer> packer;
  while (true) {
    size_t index;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] {
        // Limits how many results sit in memory: with 4 jobs, files 0 to 7 may be taken before
        // file 0 is handed out.
        return stop_ || nextToTake_ >= paths_.size() || nextToTake_ < nextToHand_ + maxAhead_;
      });
      if (stop_ || nextToTake_ >= paths_.size()) return;
      index = nextToTake_++;
    }
    Item item = Process(index, packer);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_[index] = std::move(item);
    }
    // Wakes all waiters, since waking just one might reach another worker instead of the caller.
    changed_.notify_all();
  }
}

ParallelPacker::Item ParallelPacker::Next() {
  if (threads_.empty()) {
    return nextToHand_ < paths_.size() ? Process(nextToHand_++, inlinePacker_) : Item{};
  }
  Item item;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (nextToHand_ >= paths_.size()) return item;
    changed_.wait(lock, [this] { return done_[nextToHand_].has_value(); });
    item = std::move(*done_[nextToHand_]);
    done_[nextToHand_].reset();
    ++nextToHand_;
  }
  changed_.notify_all();
  return item;
}

}  // namespace kelvo::archive_cli
