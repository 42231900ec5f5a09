// One card as the windows handle it, made from a row of the cards table.
#pragma once

#include <string_view>

namespace kf {

// The texts are views: whatever is made from a Card (a list item, a row widget) copies them,
// so a reader can hand over the statement's own column buffers without copying them first.
struct Card
{
  std::string_view image_path;  // images_path () followed by the stored image name
  std::string_view hieroglyph;
  std::string_view reading;
  std::string_view translation;
  bool is_learning = false;
};

}  // namespace kf
