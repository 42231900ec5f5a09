// store-image-tool SOURCE WORD: the card editor's storing step on Done, without its window, so
// that a test can kill a real process in the middle of it. Start-up's storage steps, the image
// store folder made as accepting a chosen file makes it, then store_image_file and the two
// statements, exactly as the editor runs them. Prints the stored name.
#include "data_paths.hpp"
#include "db.hpp"
#include "fatal.hpp"
#include "image_store.hpp"
#include "storage.hpp"

#include <string>
#include <variant>

int
main (int argc, char **argv)
{
  if (argc != 3)
    kf::fatal ("usage: store-image-tool SOURCE WORD");
  const std::string source = argv[1];
  const std::string word = argv[2];

  kf::init_storage ();
  const std::string folder = kf::join_path (kf::data_home_path (), "images");
  if (kf::ensure_image_folder (folder) != 0)
    kf::fatal ("Could not create directory for storing images!");

  auto stored = kf::store_image_file (source, folder);
  if (const auto *failure = std::get_if<kf::StoreFailure> (&stored))
    kf::fatal (failure->message);
  const std::string &image_name = std::get<std::string> (stored);

  kf::Connection db = kf::open_card_database ();
  kf::set_image (db.get (), image_name, word);
  kf::mark_learning (db.get (), word);
  kf::print_line (image_name);
  return 0;
}
