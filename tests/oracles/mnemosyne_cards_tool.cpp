// kf-mnemosyne-cards write FILE: writes the cards given on standard input as a JSON array of
// {"word", "reading", "translation", "picture", "learning"} into the Mnemosyne package FILE.
// kf-mnemosyne-cards read FILE SCRATCH: reads the package FILE, its pictures unpacked into the
// folder SCRATCH, and prints {"cards": [...], "uses_learning_tag", "skipped_count",
// "first_skipped": [{"line", "why"}]} as JSON. Exits 0, or 1 with the reason on standard error.
// The Mnemosyne tests make and read our packages through this until the program's own command
// line does it.
#include "exchange/mnemosyne_cards.hpp"

#include <json-glib/json-glib.h>

#include <iostream>
#include <iterator>
#include <string>
#include <variant>

namespace {

// Turns a JSON array into a Mnemosyne package or a package back into JSON, one card at a time
// through callbacks. For writing, the parsed array stays in memory and the writer's callback fills
// in the next card on each call, member_text supplying the text fields. For reading, the callback
// adds each card to a JSON builder, and the summary follows after the last one. Output is printed
// only after a successful read, so a failed one leaves standard output empty. main only chooses
// between the two and passes on their exit status.
std::string
member_text (JsonObject *object, const char *name)
{
  // A key the object leaves out reads as empty text, so a card without a picture can simply omit
  // "picture".
  return json_object_has_member (object, name) ? json_object_get_string_member (object, name) : "";
}

// Reads standard input to its end before parsing, so bad JSON or a root that is not an array is
// reported before the package writer is called.
int
write_cards (const std::string &path)
{
  const std::string input ((std::istreambuf_iterator<char> (std::cin)), std::istreambuf_iterator<char> ());
  g_autoptr (JsonParser) parser = json_parser_new ();
  g_autoptr (GError) error = nullptr;
  if (!json_parser_load_from_data (parser, input.data (), static_cast<gssize> (input.size ()), &error))
    {
      std::cerr << "bad JSON: " << error->message << '\n';
      return 1;
    }
  JsonNode *root = json_parser_get_root (parser);
  // Empty input parses without an error but has no root, hence the null test before the type is
  // asked for.
  if (root == nullptr || !JSON_NODE_HOLDS_ARRAY (root))
    {
      std::cerr << "the input is not a JSON array\n";
      return 1;
    }
  JsonArray *cards = json_node_get_array (root);
  guint next = 0;
  const auto failure = kf::exchange::write_mnemosyne_cards (path, [&] (kf::exchange::ExchangeCard &card) {
    // False says that no card is left: with two elements, calls one and two fill a card and the
    // third ends here. An empty array gives false at once.
    if (next >= json_array_get_length (cards))
      return false;
    JsonObject *object = json_array_get_object_element (cards, next++);
    // Each of these fields is assigned for each element, even when its key is absent, so no value
    // from an earlier card could linger.
    card.word = member_text (object, "word");
    card.reading = member_text (object, "reading");
    card.translation = member_text (object, "translation");
    card.picture = member_text (object, "picture");
    card.learning = json_object_has_member (object, "learning") && json_object_get_boolean_member (object, "learning");
    return true;
  });
  // A value here is the failure and its reason; an empty result means the package was written.
  if (failure)
    {
      std::cerr << failure->message << '\n';
      return 1;
    }
  return 0;
}

// Keeps the "cards" array open across the read, as the callback adds one object to it per card
// handed over.
int
read_cards (const std::string &path, const std::string &scratch)
{
  g_autoptr (JsonBuilder) out = json_builder_new ();
  json_builder_begin_object (out);
  json_builder_set_member_name (out, "cards");
  json_builder_begin_array (out);
  const auto read = kf::exchange::read_mnemosyne_cards (path, scratch, [&] (const kf::exchange::ExchangeCard &card) {
    json_builder_begin_object (out);
    json_builder_set_member_name (out, "word");
    json_builder_add_string_value (out, card.word.c_str ());
    json_builder_set_member_name (out, "reading");
    json_builder_add_string_value (out, card.reading.c_str ());
    json_builder_set_member_name (out, "translation");
    json_builder_add_string_value (out, card.translation.c_str ());
    json_builder_set_member_name (out, "picture");
    json_builder_add_string_value (out, card.picture.c_str ());
    json_builder_set_member_name (out, "learning");
    json_builder_add_boolean_value (out, card.learning);
    json_builder_set_member_name (out, "line");
    json_builder_add_int_value (out, static_cast<gint64> (card.line));
    json_builder_end_object (out);
    return true;
  });
  // Returns with the array and the object still open, which does no harm: the half-built document
  // is released unprinted.
  if (const auto *error = std::get_if<kf::exchange::ExchangeError> (&read))
    {
      std::cerr << error->message << '\n';
      return 1;
    }
  const auto &summary = std::get<kf::exchange::ReadSummary> (read);
  json_builder_end_array (out);
  json_builder_set_member_name (out, "uses_learning_tag");
  json_builder_add_boolean_value (out, summary.uses_learning_tag);
  json_builder_set_member_name (out, "skipped_count");
  // The total comes from its own field, not from the length of the first_skipped list written
  // below.
  json_builder_add_int_value (out, static_cast<gint64> (summary.skipped_count));
  json_builder_set_member_name (out, "first_skipped");
  json_builder_begin_array (out);
  for (const auto &skipped : summary.first_skipped)
    {
      json_builder_begin_object (out);
      json_builder_set_member_name (out, "line");
      json_builder_add_int_value (out, static_cast<gint64> (skipped.line));
      json_builder_set_member_name (out, "why");
      json_builder_add_string_value (out, skipped.why.c_str ());
      json_builder_end_object (out);
    }
  json_builder_end_array (out);
  json_builder_end_object (out);
  g_autoptr (JsonNode) root = json_builder_get_root (out);
  // FALSE turns off indentation, so the document comes out compact, ended by the line feed added
  // below.
  g_autofree char *text = json_to_string (root, FALSE);
  std::cout << text << '\n';
  return 0;
}

}  // namespace

int
main (int argc, char **argv)
{
  // Without arguments the command is empty, matches neither word and falls through to the usage
  // text.
  const std::string command = argc > 1 ? argv[1] : "";
  // argc counts the program's own name, so "write FILE" makes 3 and "read FILE SCRATCH" makes 4;
  // other counts get the usage text and status 2.
  if (command == "write" && argc == 3)
    return write_cards (argv[2]);
  if (command == "read" && argc == 4)
    return read_cards (argv[2], argv[3]);
  std::cerr << "usage: kf-mnemosyne-cards write FILE < cards.json | read FILE SCRATCH_FOLDER\n";
  return 2;
}
