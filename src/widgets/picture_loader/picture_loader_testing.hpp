// What only the tests and benchmarks of the picture loader use: its counts, and changing or
// emptying its cache.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kf {

// What the loader has done in this process, for tests and benchmarks.
struct PictureLoaderStats
{
  std::uint64_t decodes = 0;      // decodes started
  std::uint64_t cache_hits = 0;   // pictures shown from the cache
  std::size_t pending = 0;        // decodes whose result has not come back to the main thread
  std::size_t cached = 0;         // textures in the cache
  std::size_t cached_bytes = 0;   // what they weigh
};
PictureLoaderStats picture_loader_stats ();

// Changes the bound of the cache (dropping the least recently used to fit) or empties it.
void set_picture_cache_limit (std::size_t bytes);
void clear_picture_cache ();

}  // namespace kf
