// An Anki package (.apkg, or a whole collection as .colpkg), opened for reading: its entries
// copied into a scratch folder of its own (see scratch_folder.hpp), the newest collection it
// holds chosen and checked, its media list read. The scratch folder goes when the package does.
#pragma once

#include "exchange/anki_budget.hpp"
#include "exchange/anki_collection.hpp"
#include "exchange/exchange_card.hpp"
#include "exchange/scratch_folder.hpp"
#include "exchange/work_watch.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace kf::exchange {

// The bounds of one package's expansion: what it may write out in all, and how many times
// its own size, once past a floor below which the ratio is not applied.
struct AnkiLimits
{
  std::uint64_t most_bytes = std::uint64_t (4) << 30;
  std::uint64_t most_ratio = 100;
  std::uint64_t ratio_floor = std::uint64_t (64) << 20;
  AnkiReadLimits reading;
};

class AnkiPackage
{
public:
  // The collection is "collection.anki21b" (zstd, schema 18) when the package holds one, else
  // "collection.anki21", else "collection.anki2"; the placeholder an Anki of 2.1.50 or later
  // writes beside its real collection is never taken. Refused with a message for a person:
  // no zip or a damaged one, hostile entries, an expansion beyond 4 GB or 100 times the
  // package's size, no collection or only the placeholder, a damaged collection or media list,
  // a media name that is a path, a collection whose tables are views or virtual ones or whose
  // reading takes far more work than its size needs (see AnkiReadLimits). The scratch folder
  // is made under scratch_base. The watch is told how far the opening is, and looked at
  // throughout: set, it stops the opening with the error "Cancelled".
  static std::variant<std::unique_ptr<AnkiPackage>, ExchangeError> open (const std::string &path,
                                                                        const std::string &scratch_base,
                                                                        const WorkWatch &watch = {});

  ~AnkiPackage ();
  AnkiPackage (const AnkiPackage &) = delete;
  AnkiPackage &operator= (const AnkiPackage &) = delete;

  const AnkiCollection &collection () const { return notes; }
  // The flag that stops the collection's reads from now on (see AnkiCollection::watch).
  void watch_reads (const std::atomic<bool> *cancelled) { notes.watch (cancelled); }
  // "collection.anki21b", "collection.anki21" or "collection.anki2".
  const std::string &collection_entry () const { return chosen; }
  const std::string &scratch_folder () const { return scratch.path (); }
  std::size_t media_count () const { return media.size (); }

  // The full path of the picture a note names (as in its <img src>), copied out of the
  // package (and expanded) on first use into the scratch folder under its own name; empty when
  // the media list does not name it. The path may be missing when the package lacks the entry
  // or it is damaged: the card is kept and the merge counts the picture as missing. Only an
  // expansion beyond the package's bound is an error.
  std::variant<std::string, ExchangeError> picture_path (std::string_view media_name);

private:
  friend std::variant<std::unique_ptr<AnkiPackage>, ExchangeError>
  open_anki_package (const std::string &path, const std::string &scratch_base, const AnkiLimits &limits,
                     const WorkWatch &watch);

  struct Media
  {
    std::string entry;    // the zip entry's name, a number
    std::string copied;   // the full path once copied out, else empty
  };

  AnkiPackage (ScratchFolder scratch_folder, AnkiCollection collection);

  ScratchFolder scratch;
  AnkiCollection notes;
  std::string chosen;
  bool compressed_media = false;
  ExpansionBudget budget;
  std::map<std::string, Media, std::less<>> media;
};

}  // namespace kf::exchange
