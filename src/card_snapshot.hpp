// The cards of one read of the card store, kept compactly in the order the read returned them:
// what the card list shows is built from this, a card at a time as rows come on screen, instead
// of a model object per card read.
#pragma once

#include "card_row.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace kf {

class CardSnapshot
{
public:
  // A card as read; the views live as long as the snapshot.
  struct Card
  {
    std::string_view imagename;
    std::string_view hieroglyph;
    std::string_view reading;
    std::string_view translation;
    bool learning;
  };

  CardSnapshot () = default;
  CardSnapshot (const CardSnapshot &) = delete;
  CardSnapshot &operator= (const CardSnapshot &) = delete;

  // Keeps a copy of the row's texts; a NULL text is an empty one and a NULL flag is off.
  void append (const CardRow &row);
  std::size_t size () const noexcept { return cards_.size (); }
  Card card (std::size_t index) const noexcept;
  // The same card as a row of the store, for the makers of model items.
  CardRow row (std::size_t index) const noexcept;
  // The flag as the store now holds it, after the list itself stored it.
  void set_learning (std::size_t index, bool learning) noexcept;

private:
  char *reserve (std::size_t size);

  // Each card is one record in a block: its flag (one byte), the lengths of its four texts
  // (each a variable-length number, seven bits a byte) and the texts one after the other. A
  // card costs the list a pointer besides its texts.
  std::vector<char *> cards_;
  // Records go into large blocks that never move, so that the views stay valid as the read grows.
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t block_left_ = 0;
  char *block_end_ = nullptr;
};

}  // namespace kf
