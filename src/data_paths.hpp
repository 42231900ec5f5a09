// The per-user data home and the paths derived from it, written once at start-up.
#pragma once

#include <string>
#include <string_view>

namespace kf {

// Copies of the three paths; each accessor holds its slot's read lock only while copying.
std::string data_home_path ();
std::string database_path ();
std::string images_path ();  // ends with "/"

// Joins two path parts with one "/", unless the left part is empty or already ends with one.
std::string join_path (std::string_view left, std::string_view right);

// Creates the folder and its missing parents with mode 0777 before the umask, like mkdir -p.
// A part that already exists (EEXIST, even as a file) is not a failure. Returns 0 or the errno.
int make_folders (const std::string &path) noexcept;

// Reads HOME, creates the data home, fills the three paths and makes sure the card table
// exists, holding the three write locks until the table is there. Fatal on any failure.
void init_storage ();

}  // namespace kf
