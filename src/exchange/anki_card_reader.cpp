/*
 * Turns the notes of an opened package into cards. Both entry points walk the notes with the
 * collection's each_note and pass them to card_of_note, which answers with a card, a reason to
 * leave the note out, or an error that ends the read. The walk's callback can only say go on or
 * stop, so such an error is kept in stopped_by and returned once the walk is over. read_anki_cards
 * hands cards on one at a time and counts what it leaves out; preview_anki_cards gathers a few and
 * passes over the rest silently.
 */
#include "anki_card_reader.hpp"
#include "i18n.hpp"

#include "exchange/anki_html.hpp"

#include <glib.h>
#include <map>

namespace kf::exchange {
namespace {

// An embedded NUL fails the validation too. Bytes that are not UTF-8 become U+FFFD, so one bad
// byte costs a character and not the whole card.
std::string
valid_utf8 (std::string text)
{
  if (g_utf8_validate (text.data (), static_cast<gssize> (text.size ()), nullptr))
    return text;
  g_autofree char *made = g_utf8_make_valid (text.data (), static_cast<gssize> (text.size ()));
  return made;
}

// Compares whole tags only: "learning::verbs" has 15 characters and does not match. Doubled or
// leading spaces give empty tags, which the length test passes over.
bool
tagged_learning (std::string_view tags)
{
  std::size_t start = 0;
  while (start < tags.size ())
    {
      // The last tag has no space after it, so find gives npos; min turns that into the size.
      // Without it, end + 1 would wrap to 0 and the loop would start over.
      const std::size_t end = std::min (tags.find (' ', start), tags.size ());
      const std::string_view tag = tags.substr (start, end - start);
      // Anki's tags are the same whatever their case.
      if (tag.size () == 8 && g_ascii_strncasecmp (tag.data (), "learning", 8) == 0)
        return true;
      start = end + 1;
    }
  return false;
}

// The picture a field names: its first <img>, or, for a Picture field, its text when that is
// the name of a file in the package.
std::string
picture_name (const std::string &field, bool picture_field)
{
  std::string source = anki_first_image (field);
  if (source.empty () && picture_field)
    source = anki_field_text (field, false);
  return source;
}

// card_of_note fills exactly one of the three. Callers look at error first, then at card, and read
// why_not only when both are empty.
struct NoteOutcome
{
  std::optional<ExchangeCard> card;
  std::string why_not;                  // when there is no card
  std::optional<ExchangeError> error;   // the whole read must stop
};

// Roles and fields are matched by position. The first Word, Reading and Picture field that yields
// something wins, while every non-empty Meaning field is kept.
NoteOutcome
card_of_note (AnkiPackage &package, const AnkiNoteType &type, const AnkiNoteTypeMapping &mapping, const AnkiNote &note)
{
  NoteOutcome outcome;
  // Only too few fields are refused. Surplus ones do no harm, since the loop below ends at the
  // shorter of the roles and the fields.
  if (note.fields.size () < type.fields.size ())
    {
      outcome.why_not = format_text (g_dngettext (GETTEXT_PACKAGE, "%s field, its note type “%s” has %s",
                                                  "%s fields, its note type “%s” has %s", note.fields.size ()),
                                     std::to_string (note.fields.size ()).c_str (), type.name.c_str (),
                                     std::to_string (type.fields.size ()).c_str ());
      return outcome;
    }
  std::string word, reading, word_reading;
  std::vector<std::string> meanings;
  std::string picture_source, first_image;
  const FieldToText field_text = [] (std::string_view html) { return anki_field_text (html, false); };
  for (std::size_t i = 0; i < mapping.roles.size () && i < note.fields.size (); ++i)
    {
      const AnkiFieldRole role = mapping.roles[i];
      const std::string &field = note.fields[i];
      if (role == AnkiFieldRole::not_used)
        continue;
      if (role == AnkiFieldRole::picture)
        {
          if (picture_source.empty ())
            picture_source = picture_name (field, true);
          continue;
        }
      // Taken before the test for empty text, so a field that holds nothing but an image can still
      // supply the card's picture.
      if (first_image.empty ())
        first_image = anki_first_image (field);
      const std::string text = anki_field_text (field, role == AnkiFieldRole::meaning);
      if (text.empty ())
        continue;
      switch (role)
        {
        case AnkiFieldRole::word:
          if (word.empty ())
            {
              WordWithReading taken = word_field_text (field, field_text);
              word = std::move (taken.word);
              word_reading = std::move (taken.reading);
            }
          break;
        case AnkiFieldRole::reading:
          if (reading.empty ())
            reading = reading_field_text (field, field_text);
          break;
        case AnkiFieldRole::meaning:
          meanings.push_back (text);
          break;
        default:
          break;
        }
    }
  if (word.empty ())
    {
      outcome.why_not = _("its Word field is empty");
      return outcome;
    }
  ExchangeCard card;
  card.word = valid_utf8 (std::move (word));
  // The word's furigana gives the reading when no field does.
  card.reading = valid_utf8 (reading.empty () ? std::move (word_reading) : std::move (reading));
  // "cat" and "feline" become "cat; feline". Empty meanings were dropped above, so no separator
  // stands alone.
  for (const auto &meaning : meanings)
    card.translation += (card.translation.empty () ? "" : "; ") + meaning;
  card.translation = valid_utf8 (std::move (card.translation));
  card.learning = tagged_learning (note.tags);
  card.line = note.number;
  const std::string &source = picture_source.empty () ? first_image : picture_source;
  if (!source.empty ())
    {
      // An error here ends the whole read, whereas an empty path only means that no picture was
      // found under this name.
      auto path = package.picture_path (source);
      if (auto *failed = std::get_if<ExchangeError> (&path))
        {
          outcome.error = *failed;
          return outcome;
        }
      card.picture = std::get<std::string> (path);
      // A name written as a link would be ("my%20cat.jpg") is the file "my cat.jpg".
      if (card.picture.empty ())
        {
          g_autofree char *unescaped = g_uri_unescape_string (source.c_str (), nullptr);
          // Null means a malformed escape, as in "100%.jpg". A name that unescaping leaves
          // unchanged would only repeat the lookup that has just failed.
          if (unescaped != nullptr && source != unescaped)
            {
              path = package.picture_path (unescaped);
              if (auto *again = std::get_if<ExchangeError> (&path))
                {
                  outcome.error = *again;
                  return outcome;
                }
              card.picture = std::get<std::string> (path);
            }
        }
    }
  outcome.card = std::move (card);
  return outcome;
}

}  // namespace

std::variant<ReadSummary, ExchangeError>
read_anki_cards (AnkiPackage &package, const AnkiMapping &mapping, const EachCard &each_card)
{
  const AnkiCollection &collection = package.collection ();
  // Holds pointers into the collection and the caller's mapping, so neither may change during the
  // walk. A null mapping marks a type whose notes are skipped.
  struct Chosen { const AnkiNoteType *type; const AnkiNoteTypeMapping *mapping; };
  std::map<std::int64_t, Chosen> types;
  for (const auto &type : collection.note_types ())
    types[type.id] = { &type, nullptr };
  for (const auto &chosen : mapping)
    {
      auto found = types.find (chosen.note_type);
      // A mapping for an unknown type or without a Word field is ignored; of two usable ones for
      // the same type, the later wins.
      if (found != types.end () && chosen.has_word ())
        found->second.mapping = &chosen;
    }

  ReadSummary summary;
  auto skip = [&] (std::uint64_t number, std::string why) {
    ++summary.skipped_count;
    if (summary.first_skipped.size () < anki_skipped_named)
      summary.first_skipped.push_back ({ number, std::move (why) });
  };
  std::optional<ExchangeError> stopped_by;
  bool stopped = false;
  // No type and a limit of 0 ask for every note. A skipped note returns true, because leaving it
  // out must not end the walk.
  auto failed = collection.each_note (std::nullopt, 0, [&] (const AnkiNote &note) {
    auto found = types.find (note.note_type);
    if (found == types.end ())
      {
        skip (note.number, _("its note type is not in the package"));
        return true;
      }
    if (found->second.mapping == nullptr)
      {
        skip (note.number, format_text (_("its note type “%s” has no Word field"), found->second.type->name.c_str ()));
        return true;
      }
    NoteOutcome outcome = card_of_note (package, *found->second.type, *found->second.mapping, note);
    if (outcome.error)
      {
        stopped_by = std::move (outcome.error);
        return false;
      }
    if (!outcome.card)
      {
        skip (note.number, std::move (outcome.why_not));
        return true;
      }
    if (outcome.card->learning)
      summary.uses_learning_tag = true;
    if (!each_card (*outcome.card))
      {
        stopped_by = ExchangeError { "Cancelled" };
        return false;
      }
    return true;
  }, stopped);
  if (failed)
    return *failed;
  if (stopped_by)
    return *stopped_by;
  return summary;
}

std::variant<std::vector<ExchangeCard>, ExchangeError>
preview_anki_cards (AnkiPackage &package, const AnkiNoteTypeMapping &mapping, std::size_t count)
{
  std::vector<ExchangeCard> cards;
  const AnkiNoteType *type = nullptr;
  for (const auto &candidate : package.collection ().note_types ())
    if (candidate.id == mapping.note_type)
      type = &candidate;
  // The test for count matters: a count of 0 would reach each_note as a limit of 0, which means no
  // limit there.
  if (type == nullptr || !mapping.has_word () || count == 0)
    return cards;
  std::optional<ExchangeError> stopped_by;
  bool stopped = false;
  // Notes that would be left out do not count towards the preview; a bounded look ahead keeps
  // a type of many empty notes from being read whole.
  auto failed = package.collection ().each_note (mapping.note_type, count * 20, [&] (const AnkiNote &note) {
    NoteOutcome outcome = card_of_note (package, *type, mapping, note);
    if (outcome.error)
      {
        stopped_by = std::move (outcome.error);
        return false;
      }
    if (outcome.card)
      cards.push_back (std::move (*outcome.card));
    // With a count of 3 the walk ends at the third card, or after 60 notes if fewer cards turn up.
    return cards.size () < count;
  }, stopped);
  if (failed)
    return *failed;
  if (stopped_by)
    return *stopped_by;
  return cards;
}

}  // namespace kf::exchange
