// What each field of each note type becomes on a card: the learner's choice in the import
// window, pre-selected from the fields' names, which the command line takes as it is.
#pragma once

#include "exchange/anki_collection.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kf::exchange {

enum class AnkiFieldRole { word, reading, meaning, picture, not_used };

// "Word", "Reading", "Meaning", "Picture", "Not used": the choices in that order.
inline constexpr AnkiFieldRole anki_field_roles[] = {
  AnkiFieldRole::word, AnkiFieldRole::reading, AnkiFieldRole::meaning, AnkiFieldRole::picture, AnkiFieldRole::not_used,
};
std::string_view anki_field_role_name (AnkiFieldRole role);

// By the field's name, case and surrounding spaces aside: Expression, Word, Front, Kanji, Vocab
// are the word; Reading, Kana, Furigana the reading; Meaning, English, Back, Definition,
// Glossary the meaning; Image, Picture the picture; anything else is not used.
AnkiFieldRole preselected_role (std::string_view field_name);

struct AnkiNoteTypeMapping
{
  std::int64_t note_type = 0;
  std::vector<AnkiFieldRole> roles;   // one per field, in the note type's order

  // A note type none of whose fields becomes the word is left out of the import.
  bool has_word () const;
};

using AnkiMapping = std::vector<AnkiNoteTypeMapping>;

// Every note type with each field's pre-selected role.
AnkiMapping preselected_mapping (const std::vector<AnkiNoteType> &types);

// The mapping in one line, for the command line, which takes the pre-selection without asking:
// "Japanese: Expression → Word, Reading → Reading; Cloze left out (no Word field)." Fields
// not used and note types without notes are not named.
std::string describe_mapping (const std::vector<AnkiNoteType> &types, const AnkiMapping &mapping);

}  // namespace kf::exchange
