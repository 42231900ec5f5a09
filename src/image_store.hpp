// The image store: card pictures copied byte for byte into one folder under a name made of the
// SHA-256 of their content and the chosen file's extension, so one picture is stored once.
#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace kf {

// Why a step failed: the system's error text (g_strerror, or a GError's message).
struct ImageStoreError
{
  std::string text;
};

// The stored name for a file whose content has the given digest (64 lower-case hex digits):
// the digest, ".", and the part of the file name (after the last "/") that follows its last
// full stop, with its case kept. A name without an extension (no full stop, only a leading
// one as in ".png", or a trailing one as in "x.") gives the digest alone.
std::string image_store_name_for_digest (std::string_view digest, std::string_view path);

// Creates the folder with its missing parents, mode 0777 before the umask. A folder that
// already exists is no failure; a file in its place is (ENOTDIR). Returns 0 or the errno.
int ensure_image_folder (const std::string &folder) noexcept;

// The Done step's storing: a failure, with the message to end the process with, and the stage
// it came from (the chosen file could not be read, or it could not be written into the store).
struct StoreFailure
{
  enum class Stage { reading, copying };
  Stage stage;
  std::string message;
};

// Stores the source under its image_store_name and returns that name. The file is read once:
// its bytes are hashed while they are written to the temporary, which is then renamed to the
// digest's name, so the name always matches the stored content even if the source changes
// meanwhile.
std::variant<std::string, StoreFailure> store_image_file (const std::string &source, const std::string &folder);

}  // namespace kf
