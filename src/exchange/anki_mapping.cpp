/*
 * Chooses what each field of a note type becomes by comparing its name with a fixed list, and puts
 * the choice into words. A mapping has one entry per note type, whose roles match the type's
 * fields by position. The description finds entries by the note type's id, so their order does not
 * matter to it. Several fields may get the same role, as "Front" and "Word" in one note type both
 * become the word.
 */
#include "anki_mapping.hpp"

#include "i18n.hpp"

#include <glib.h>

namespace kf::exchange {

std::string_view
anki_field_role_name (AnkiFieldRole role)
{
  switch (role)
    {
    // Only marked: the import window shows them translated, the command line's description
    // of the mapping in English.
    case AnkiFieldRole::word: return N_ ("Word");
    case AnkiFieldRole::reading: return N_ ("Reading");
    case AnkiFieldRole::meaning: return N_ ("Meaning");
    case AnkiFieldRole::picture: return N_ ("Picture");
    case AnkiFieldRole::not_used: break;
    }
  // Reached by not_used and by a value outside the enum.
  return N_ ("Not used");
}

AnkiFieldRole
preselected_role (std::string_view field_name)
{
  // Trims a view, so the caller's string is left alone; a name of spaces alone ends up empty and
  // matches nothing.
  while (!field_name.empty () && g_ascii_isspace (field_name.front ()))
    field_name.remove_prefix (1);
  while (!field_name.empty () && g_ascii_isspace (field_name.back ()))
    field_name.remove_suffix (1);
  struct Named { std::string_view name; AnkiFieldRole role; };
  static constexpr Named names[] = {
    {"expression", AnkiFieldRole::word}, {"word", AnkiFieldRole::word}, {"front", AnkiFieldRole::word},
    {"kanji", AnkiFieldRole::word}, {"vocab", AnkiFieldRole::word},
    {"reading", AnkiFieldRole::reading}, {"kana", AnkiFieldRole::reading}, {"furigana", AnkiFieldRole::reading},
    {"meaning", AnkiFieldRole::meaning}, {"english", AnkiFieldRole::meaning}, {"back", AnkiFieldRole::meaning},
    {"definition", AnkiFieldRole::meaning}, {"glossary", AnkiFieldRole::meaning},
    {"image", AnkiFieldRole::picture}, {"picture", AnkiFieldRole::picture},
  };
  // The whole name has to match. Comparing the sizes first keeps "Wordlist" from matching "word",
  // and a view need not end in a zero byte, so the comparison is given its length.
  for (const auto &named : names)
    if (field_name.size () == named.name.size ()
        && g_ascii_strncasecmp (field_name.data (), named.name.data (), field_name.size ()) == 0)
      return named.role;
  return AnkiFieldRole::not_used;
}

bool
AnkiNoteTypeMapping::has_word () const
{
  for (AnkiFieldRole role : roles)
    if (role == AnkiFieldRole::word)
      return true;
  return false;
}

AnkiMapping
preselected_mapping (const std::vector<AnkiNoteType> &types)
{
  AnkiMapping mapping;
  for (const auto &type : types)
    {
      // Each field gets a role, not_used included, which keeps roles in step with the fields.
      AnkiNoteTypeMapping chosen { type.id, {} };
      for (const auto &field : type.fields)
        chosen.roles.push_back (preselected_role (field));
      mapping.push_back (std::move (chosen));
    }
  return mapping;
}

std::string
describe_mapping (const std::vector<AnkiNoteType> &types, const AnkiMapping &mapping)
{
  std::string text;
  for (const auto &type : types)
    {
      if (type.note_count == 0)
        continue;
      const AnkiNoteTypeMapping *chosen = nullptr;
      // There is no early exit, so the last entry wins if a note type is listed twice.
      for (const auto &candidate : mapping)
        if (candidate.note_type == type.id)
          chosen = &candidate;
      text += text.empty () ? "" : "; ";
      if (chosen == nullptr || !chosen->has_word ())
        {
          text += type.name + " left out (no Word field)";
          continue;
        }
      text += type.name + ":";
      bool first = true;
      // Bounded by both lists, as a mapping may hold fewer roles than the type has fields.
      for (std::size_t f = 0; f < type.fields.size () && f < chosen->roles.size (); ++f)
        if (chosen->roles[f] != AnkiFieldRole::not_used)
          {
            text += (first ? " " : ", ") + type.fields[f] + " → " + std::string (anki_field_role_name (chosen->roles[f]));
            first = false;
          }
    }
  // With no note type to name, the text stays empty instead of becoming a lone full stop.
  return text.empty () ? text : text + ".";
}

}  // namespace kf::exchange
