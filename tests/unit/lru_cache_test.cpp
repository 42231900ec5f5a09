// The byte-bounded cache behind the card pictures: what it keeps, and what goes first.
#include "lru_cache.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Cache = kf::LruCache<std::unique_ptr<std::string>>;

void
put (Cache &cache, const std::string &key, std::size_t bytes)
{
  cache.insert (key, std::make_unique<std::string> (key), bytes);
}

// The keys still held, in the order asked.
std::vector<std::string>
held (Cache &cache, const std::vector<std::string> &keys)
{
  std::vector<std::string> found;
  for (const std::string &key : keys)
    if (auto *value = cache.find (key))
      {
        EXPECT_EQ (**value, key);
        found.push_back (key);
      }
  return found;
}

TEST (LruCache, KeepsWhatFitsAndDropsTheLeastRecentlyUsedFirst)
{
  Cache cache (10);
  EXPECT_EQ (cache.find ("a"), nullptr);
  put (cache, "a", 4);
  put (cache, "b", 4);
  EXPECT_EQ (cache.bytes (), 8u);

  // "a" is used again, so "b" is now the oldest and makes room for "c".
  ASSERT_NE (cache.find ("a"), nullptr);
  put (cache, "c", 4);
  EXPECT_EQ (held (cache, { "a", "b", "c" }), (std::vector<std::string> { "a", "c" }));
  EXPECT_EQ (cache.bytes (), 8u);

  // One heavy value may push out several.
  put (cache, "d", 9);
  EXPECT_EQ (held (cache, { "a", "c", "d" }), std::vector<std::string> { "d" });
  EXPECT_EQ (cache.size (), 1u);
  EXPECT_EQ (cache.bytes (), 9u);
}

TEST (LruCache, ReplacingAKeyCountsOnlyTheNewValue)
{
  Cache cache (10);
  put (cache, "a", 6);
  put (cache, "a", 3);
  put (cache, "b", 7);
  EXPECT_EQ (held (cache, { "a", "b" }), (std::vector<std::string> { "a", "b" }));
  EXPECT_EQ (cache.bytes (), 10u);
}

TEST (LruCache, AValueHeavierThanTheLimitIsNotKeptAndPushesNothingOut)
{
  Cache cache (10);
  put (cache, "a", 5);
  put (cache, "b", 5);
  put (cache, "huge", 11);
  EXPECT_EQ (held (cache, { "a", "b", "huge" }), (std::vector<std::string> { "a", "b" }));
  // Under a key already held, the old value goes too: the cache never serves a stale one.
  put (cache, "a", 11);
  EXPECT_EQ (held (cache, { "a", "b" }), std::vector<std::string> { "b" });
  EXPECT_EQ (cache.bytes (), 5u);
}

TEST (LruCache, ALowerLimitAndClearDropTheOldestAndThenAll)
{
  Cache cache (100);
  for (const char *key : { "a", "b", "c", "d" })
    put (cache, key, 10);
  ASSERT_NE (cache.find ("a"), nullptr);
  cache.set_limit (25);
  EXPECT_EQ (held (cache, { "a", "b", "c", "d" }), (std::vector<std::string> { "a", "d" }));
  cache.clear ();
  EXPECT_EQ (cache.size (), 0u);
  EXPECT_EQ (cache.bytes (), 0u);
  EXPECT_EQ (cache.find ("a"), nullptr);
}

}  // namespace
