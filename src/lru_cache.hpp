// A cache bounded by the bytes its values weigh: the least recently used go first. Knows nothing
// of what it holds; one thread only.
#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>

namespace kf {

template <typename Value> class LruCache
{
public:
  explicit LruCache (std::size_t byte_limit) : limit_ (byte_limit) {}

  // The value under the key, which becomes the most recently used; nullptr when there is none.
  // The pointer holds until the next insert, set_limit or clear.
  Value *find (const std::string &key)
  {
    const auto found = index_.find (key);
    if (found == index_.end ())
      return nullptr;
    entries_.splice (entries_.begin (), entries_, found->second);
    return &found->second->value;
  }

  // Keeps the value as the most recently used, in place of one under the same key, then drops the
  // least recently used until the total fits the limit. A value heavier than the limit alone is
  // not kept.
  void insert (const std::string &key, Value value, std::size_t bytes)
  {
    erase (key);
    if (bytes > limit_)
      return;
    entries_.push_front (Entry { key, std::move (value), bytes });
    index_.emplace (key, entries_.begin ());
    bytes_ += bytes;
    trim ();
  }

  void set_limit (std::size_t byte_limit)
  {
    limit_ = byte_limit;
    trim ();
  }

  void clear ()
  {
    index_.clear ();
    entries_.clear ();
    bytes_ = 0;
  }

  std::size_t size () const { return entries_.size (); }
  std::size_t bytes () const { return bytes_; }
  std::size_t limit () const { return limit_; }

private:
  struct Entry
  {
    std::string key;
    Value value;
    std::size_t bytes;
  };

  void erase (const std::string &key)
  {
    const auto found = index_.find (key);
    if (found == index_.end ())
      return;
    bytes_ -= found->second->bytes;
    entries_.erase (found->second);
    index_.erase (found);
  }

  void trim ()
  {
    while (bytes_ > limit_ && !entries_.empty ())
      {
        bytes_ -= entries_.back ().bytes;
        index_.erase (entries_.back ().key);
        entries_.pop_back ();
      }
  }

  std::size_t limit_;
  std::size_t bytes_ = 0;
  std::list<Entry> entries_;  // the most recently used first
  std::unordered_map<std::string, typename std::list<Entry>::iterator> index_;
};

}  // namespace kf
