// Import and export of whole card files, the format told by the file's extension: what the
// command line and the setup window call. Runs on any thread: it opens connections of its own
// and touches nothing but the store's files and the file chosen.
#pragma once

#include "exchange/anki_mapping.hpp"
#include "exchange/anki_package.hpp"
#include "exchange/exchange_card.hpp"
#include "exchange/work_watch.hpp"
#include "schedule/fsrs_scheduler.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>

namespace kf::exchange {

struct StorePaths
{
  std::string database_path;
  std::string images_folder;
  // Where a package's entries may be unpacked while it is read, each import in a folder of its
  // own removed afterwards (see scratch_folder.hpp); the program's is import_scratch_path ().
  std::string scratch_folder;
};


struct FileOutcome
{
  std::string summary;  // the summary line and the lines after it
};

// The cards of the file merged into the store (see card_merge.hpp); the summary text, or why
// nothing was imported ("Cancelled" after a cancel). An Anki package (.apkg, .colpkg) is read
// with the mapping pre-selected from its fields' names, which its summary names, since no one
// was asked; with_history and replay as for import_anki_package.
std::variant<FileOutcome, ExchangeError> import_card_file (const std::string &path, const StorePaths &store,
                                                            const Progress &progress,
                                                            const std::atomic<bool> &cancelled,
                                                            bool with_history = false,
                                                            const FsrsScheduler::Options &replay = {});

// The notes of an opened Anki package, by the mapping the learner chose, merged like the cards
// of any file; the summary counts the notes left out. with_history (scheduling is on): each
// card's answers in the package's review log are replayed into its schedule, in the same
// transaction, unless the card has a schedule of its own already, by a scheduler with the
// options `replay` (the learner's desired retention).
std::variant<FileOutcome, ExchangeError> import_anki_package (AnkiPackage &package, const AnkiMapping &mapping,
                                                              const StorePaths &store, const Progress &progress,
                                                              const std::atomic<bool> &cancelled,
                                                              bool with_history = false,
                                                              const FsrsScheduler::Options &replay = {});

// Every card of the store written to the file, its pictures beside it in "NAME-pictures/" for
// the text formats. The file appears only once it is complete: a failed or cancelled export
// leaves no file and no picture it copied.
std::variant<FileOutcome, ExchangeError> export_card_file (const std::string &path, const StorePaths &store,
                                                            const Progress &progress,
                                                            const std::atomic<bool> &cancelled);

// The name of the folder the pictures of an export to `path` go to, beside it.
std::string pictures_folder_for (const std::string &path);

}  // namespace kf::exchange
