// One row of the cards table as the store reads it: the shape every reader of card rows gets.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kf {

// A text column as read: absent for NULL.
using Text = std::optional<std::string_view>;

// The texts are views into the statement's own column buffers, valid until the next row is
// read: a whole store is read without copying, and whatever keeps a card copies what it keeps.
// A column the statement does not select is absent.
struct CardRow
{
  Text imagename;
  Text hieroglyph;
  Text reading;
  Text translation;
  std::optional<std::int64_t> is_learning;  // absent for NULL
  bool is_learning_integer = true;          // false for a value that is neither NULL nor integer
};

}  // namespace kf
