#pragma once
// Reads and packs the files of an archive that is not solid on worker threads, one
// packer per thread, and hands them out in their archive order. Entries of such an
// archive do not depend on each other, so the result is the same as packing in order.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "rar20_pack.h"

namespace kelvo::archive_cli {

class ParallelPacker {
 public:
  struct Item {
    std::string error;  // empty when the file was read (and packed)
    std::vector<uint8_t> data;
    std::vector<uint8_t> packed;  // empty: store
  };

  // store: read only. Runs on up to `jobs` threads (at least the caller's).
  ParallelPacker(std::vector<std::filesystem::path> paths, unsigned jobs,
                 const kelvo::rarpack::PackerOptions& options, bool store);
  ~ParallelPacker();
  ParallelPacker(const ParallelPacker&) = delete;
  ParallelPacker& operator=(const ParallelPacker&) = delete;

  // The next file in order, waiting for it if a worker still has it.
  Item Next();

 private:
  void Work();
  Item Process(size_t index, std::optional<kelvo::rarpack::Rar20Packer>& packer);

  std::vector<std::filesystem::path> paths_;
  kelvo::rarpack::PackerOptions options_;
  bool store_;
  size_t maxAhead_;
  std::vector<std::optional<Item>> done_;
  size_t nextToTake_ = 0;  // next file a worker starts on
  size_t nextToHand_ = 0;  // next file Next() returns
  bool stop_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::thread> threads_;
  std::optional<kelvo::rarpack::Rar20Packer> inlinePacker_;  // when no thread could start
};

}  // namespace kelvo::archive_cli
