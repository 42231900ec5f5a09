// The per-user data home and the paths derived from it, written once at start-up.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kf {

// Copies of the three paths; each accessor holds its slot's read lock only while copying.
std::string data_home_path ();
std::string database_path ();
std::string images_path ();  // ends with "/"
// Where imports unpack packages (see exchange/scratch_folder.hpp): "import-scratch" in the data home.
std::string import_scratch_path ();

// Joins two path parts with one "/", unless the left part is empty or already ends with one.
std::string join_path (std::string_view left, std::string_view right);

// Creates the folder and its missing parents with mode 0777 before the umask, like mkdir -p.
// A part that already exists (EEXIST, even as a file) is not a failure. Returns 0 or the errno.
int make_folders (const std::string &path) noexcept;

// Reads HOME, creates the data home and fills the three paths, taking the three write locks in
// the order data home, database, images. While they are still held, `prepare_database` gets
// the database path, so that whatever must exist before anyone reads the paths is made first;
// it must not call the accessors, which would wait for those locks. The locks are released in
// reverse order once it returns. Fatal when HOME is unusable or the data home cannot be made.
void fill_data_paths (const std::function<void (const std::string &database_path)> &prepare_database);

}  // namespace kf
