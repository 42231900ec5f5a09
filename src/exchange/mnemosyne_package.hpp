// A Mnemosyne cards package unpacked and checked as a whole: every entry of the zip looked at
// (names that climb out, links, swelling, damage), cards.xml parsed by libxml2's streaming
// reader, and the pictures its facts name unpacked into a scratch folder under names of our
// own. What becomes of the facts is the caller's.
#pragma once

#include "exchange/work_watch.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct archive;

namespace kf::exchange {

// The bounds a package is read within, so that a small zip cannot fill the disk: what it may
// expand to, all entries together, and beyond `ratio_from` expanded bytes, at most `max_ratio`
// times the package's own size.
struct PackageLimits
{
  std::uint64_t max_expanded = std::uint64_t{ 4 } << 30;
  std::uint64_t ratio_from = std::uint64_t{ 64 } << 20;
  std::uint64_t max_ratio = 100;
};

// A fact (log entry 16) with the fields a word card uses, and what its cards (log entries 6) say.
struct MnemosyneFact
{
  std::uint64_t entry = 0;  // its log entry's number in cards.xml, from 1
  std::string f, p_1, m_1, b;
  std::string card_type;  // of its first card; empty while no card shows it
  std::string tags;       // its cards' tag ids, comma-separated
};

// The line of METADATA in our own packages that says the tag "learning" is on every card being
// learnt, so that the cards without it are not.
inline constexpr std::string_view complete_learning_tag = "learning_tag:complete";

// The first `<img ... src="NAME" ...>` of a text: where the tag starts and ends, and NAME.
struct ImgTag
{
  std::size_t start = 0;
  std::size_t end = 0;
  std::string src;
};

std::optional<ImgTag> first_img (const std::string &text);

// A name inside the package, without "." parts, doubled slashes or backslashes; nullopt when it
// would climb out of the folder it is unpacked into (absolute, a drive, or a ".." part).
std::optional<std::string> package_name (std::string_view name);

// The extension of a file name when it is short and plain, with its full stop; else "".
std::string plain_extension (std::string_view name);

// Writes all the bytes, going on after an interruption.
bool write_all (int fd, const char *data, std::size_t size);

class MnemosynePackage
{
public:
  // The watch is told the part of the package read, and looked at after every block: set, it
  // stops the unpacking with the reason "Cancelled".
  MnemosynePackage (const std::string &scratch_folder, const PackageLimits &limits, const WorkWatch &watch = {});

  // Reads the whole package at `path`: nullopt when it is sound, else why not, for a person.
  std::optional<std::string> unpack (const std::string &path);

  // In file order.
  std::vector<MnemosyneFact> &facts () { return facts_; }
  // One of the fact's cards carries a tag named "learning".
  bool is_learning (const MnemosyneFact &fact) const;
  // METADATA says that the tag tells every card's flag (complete_learning_tag).
  bool learning_tag_complete () const { return learning_tag_complete_; }
  // Where the package's picture of that name was unpacked, or nullptr when it holds none.
  const std::string *unpacked (const std::string &name) const;

private:
  static int xml_input (void *context, char *buffer, int size);
  void fail (std::string why);
  std::int64_t read_data (char *buffer, std::size_t size);
  bool drain ();
  bool read_metadata ();
  bool extract (const std::string &name);
  std::optional<std::string> read_xml ();
  void finish_entry (std::uint64_t number, const std::string &type, const std::string &id, const std::string &fact,
                     const std::string &card_type, const std::string &tags,
                     std::unordered_map<std::string, std::string> &fields);

  const std::string scratch_;
  const PackageLimits limits_;
  const WorkWatch watch_;
  archive *a_ = nullptr;
  std::uint64_t file_size_ = 0;
  std::uint64_t expanded_ = 0;
  std::optional<std::string> failure_;  // the first reason the package cannot be read

  std::vector<MnemosyneFact> facts_;
  std::unordered_map<std::string, std::size_t> fact_by_id_;
  std::unordered_set<std::string> learning_ids_;
  bool xml_read_ = false;
  bool learning_tag_complete_ = false;
  std::unordered_set<std::string> referenced_;  // picture names the facts use, once the XML is read
  std::unordered_map<std::string, std::string> unpacked_;  // package name -> scratch path
  std::size_t pictures_ = 0;
};

}  // namespace kf::exchange
