#include "storage.hpp"

#include "data_paths.hpp"
#include "db.hpp"

#include <string>

namespace kf {

void
init_storage ()
{
  // The accessors would wait for the locks still held here, so the connection is given the path.
  fill_data_paths ([] (const std::string &database_path) {
    Connection db = open_card_database_at (database_path);
    create_cards_table (db.get ());
    create_word_index (db.get ());
  });
}

}  // namespace kf
