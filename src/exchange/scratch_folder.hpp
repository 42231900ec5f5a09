// A folder of its own for one import's unpacked entries, under the data home's scratch folder
// (import-scratch), removed with everything in it once the import is over; two imports at once
// never share one. The folder stays locked while it is in use, so that an import stopped
// before it could remove its folder (Ctrl+C, a crash) leaves one that no one holds, which the
// next start removes, and only that.
#pragma once

#include "exchange/exchange_card.hpp"

#include <string>
#include <variant>

namespace kf::exchange {

class ScratchFolder
{
public:
  // A new, empty folder under base, which is made when it is missing.
  static std::variant<ScratchFolder, ExchangeError> make (const std::string &base);

  ScratchFolder (ScratchFolder &&other) noexcept;
  ScratchFolder &operator= (ScratchFolder &&) = delete;
  ~ScratchFolder ();

  const std::string &path () const { return path_; }

private:
  ScratchFolder (std::string path, int lock) : path_ (std::move (path)), lock_ (lock) {}

  std::string path_;
  int lock_ = -1;   // the open folder, locked
};

// Removes what the imports that ended without tidying up left under base: every folder no
// running import holds. Start-up calls it.
void remove_abandoned_scratch (const std::string &base);

}  // namespace kf::exchange
