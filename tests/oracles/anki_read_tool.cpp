// Our side of the Anki oracle test: reads the package named on the command line with the
// pre-selected mapping and writes every card, then the summary, as one JSON object. A
// picture is given by its file name and the SHA-256 of its bytes.
#include "exchange/anki_card_reader.hpp"

#include <cstdio>
#include <glib.h>
#include <json-glib/json-glib.h>

using namespace kf::exchange;

// Exits 2 on a wrong argument count, 1 when the package cannot be opened or read, and 0 otherwise.
// The JSON is built in memory and printed in one go at the end, so a failed run leaves standard
// output empty and gives its reason on standard error.
int
main (int argc, char **argv)
{
  if (argc != 2)
    {
      std::fprintf (stderr, "usage: kf-anki-read PACKAGE\n");
      return 2;
    }
  // The package's scratch folder goes with it, under the system's temporary folder.
  auto opened = AnkiPackage::open (argv[1], g_get_tmp_dir ());
  if (auto *failed = std::get_if<ExchangeError> (&opened))
    {
      std::fprintf (stderr, "%s\n", failed->message.c_str ());
      return 1;
    }
  // A reference into `opened`, which keeps the ownership. The package must outlive the reading
  // below, because the callback opens the picture files while it runs.
  AnkiPackage &package = *std::get<std::unique_ptr<AnkiPackage>> (opened);
  g_autoptr (JsonBuilder) builder = json_builder_new ();
  json_builder_begin_object (builder);
  json_builder_set_member_name (builder, "note_types");
  json_builder_begin_array (builder);
  for (const auto &type : package.collection ().note_types ())
    {
      json_builder_begin_object (builder);
      json_builder_set_member_name (builder, "name");
      json_builder_add_string_value (builder, type.name.c_str ());
      json_builder_set_member_name (builder, "notes");
      json_builder_add_int_value (builder, static_cast<gint64> (type.note_count));
      json_builder_set_member_name (builder, "fields");
      json_builder_begin_array (builder);
      for (const auto &field : type.fields)
        json_builder_add_string_value (builder, field.c_str ());
      json_builder_end_array (builder);
      json_builder_end_object (builder);
    }
  json_builder_end_array (builder);
  json_builder_set_member_name (builder, "cards");
  json_builder_begin_array (builder);
  // The callback appends to the "cards" array opened just above, so it must close every object it
  // begins. Otherwise the next card would land inside the previous one.
  auto read = read_anki_cards (package, preselected_mapping (package.collection ().note_types ()),
                               [&] (const ExchangeCard &card) {
    json_builder_begin_object (builder);
    for (const auto &[name, value] : { std::pair { "word", &card.word }, { "reading", &card.reading },
                                       { "translation", &card.translation } })
      {
        json_builder_set_member_name (builder, name);
        json_builder_add_string_value (builder, value->c_str ());
      }
    json_builder_set_member_name (builder, "learning");
    json_builder_add_boolean_value (builder, card.learning);
    json_builder_set_member_name (builder, "picture");
    // A card without a picture gets null, which keeps it apart from a card whose picture file
    // cannot be read.
    if (card.picture.empty ())
      json_builder_add_null_value (builder);
    else
      {
        g_autofree char *name = g_path_get_basename (card.picture.c_str ());
        gchar *bytes = nullptr;
        gsize length = 0;
        // Stays "missing" when the file cannot be read, so the fault shows in the output for that
        // card and the run goes on.
        std::string digest = "missing";
        if (g_file_get_contents (card.picture.c_str (), &bytes, &length, nullptr))
          {
            g_autofree char *sum = g_compute_checksum_for_data (G_CHECKSUM_SHA256, reinterpret_cast<guchar *> (bytes), length);
            digest = sum;
            g_free (bytes);
          }
        json_builder_begin_object (builder);
        json_builder_set_member_name (builder, "name");
        json_builder_add_string_value (builder, name);
        json_builder_set_member_name (builder, "sha256");
        json_builder_add_string_value (builder, digest.c_str ());
        json_builder_end_object (builder);
      }
    json_builder_end_object (builder);
    return true;
  });
  json_builder_end_array (builder);
  // A failure may come after some cards were already handed over. They are in the builder only,
  // and are dropped with it here.
  if (auto *failed = std::get_if<ExchangeError> (&read))
    {
      std::fprintf (stderr, "%s\n", failed->message.c_str ());
      return 1;
    }
  const auto &summary = std::get<ReadSummary> (read);
  json_builder_set_member_name (builder, "skipped");
  json_builder_add_int_value (builder, static_cast<gint64> (summary.skipped_count));
  json_builder_set_member_name (builder, "uses_learning_tag");
  json_builder_add_boolean_value (builder, summary.uses_learning_tag);
  json_builder_end_object (builder);
  g_autoptr (JsonGenerator) generator = json_generator_new ();
  // json-glib gives a root only once every object and array is closed, so this has to follow the
  // last end call. The node is the caller's to free, hence the autoptr.
  g_autoptr (JsonNode) root = json_builder_get_root (builder);
  json_generator_set_root (generator, root);
  g_autofree char *text = json_generator_to_data (generator, nullptr);
  std::fputs (text, stdout);
  return 0;
}
