// What only the tests of the image store use: the stored name of a file and the copy into the
// store, each on its own. The program does both in one pass, through store_image_file. The
// source defines them without including this header, which would make the two include each
// other round.
#pragma once

#include "image_store.hpp"

#include <optional>

namespace kf {

// Reads the whole file now, in fixed-size chunks, and gives its stored name. Only regular files
// are read: a folder, a FIFO or a device is refused without waiting on it.
std::variant<std::string, ImageStoreError> image_store_name (const std::string &path);

// Copies the source byte for byte to folder + "/" + name, replacing a file of that name. The
// bytes go to a temporary file in the folder, are flushed to disk and then renamed into place,
// so the final name never holds half a picture, a source that already is the stored file
// stays intact, and no temporary is left behind on failure. The temporary has no name while
// it is written where the file system allows, so not even a killed process leaves one behind.
// Nothing on success.
std::optional<ImageStoreError> copy_into_store (const std::string &source, const std::string &folder,
                                                const std::string &name);

}  // namespace kf
