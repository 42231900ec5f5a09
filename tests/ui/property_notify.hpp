// Counting the "notify" signals that setting a property emits, for the widgets' and items'
// tables of properties: which notify only on a change, and which on every set.
#pragma once

#include <glib-object.h>

#include <gtest/gtest.h>
#include <string>
#include <variant>

namespace kf_test {

using PropertyValue = std::variant<const char *, bool>;

// One property: two different values, and how often a set to the value it already has notifies.
struct NotifyCase
{
  const char *property;
  PropertyValue first;
  PropertyValue second;
  int notifies_when_equal;
};

inline void
set_property (gpointer object, const char *name, const PropertyValue &value)
{
  if (const auto *text = std::get_if<const char *> (&value))
    g_object_set (object, name, *text, nullptr);
  else
    g_object_set (object, name, static_cast<gboolean> (std::get<bool> (value)), nullptr);
}

inline bool
holds (gpointer object, const char *name, const PropertyValue &value)
{
  if (const auto *text = std::get_if<const char *> (&value))
    {
      g_autofree char *held = nullptr;
      g_object_get (object, name, &held, nullptr);
      return held != nullptr && std::string (held) == *text;
    }
  gboolean held = FALSE;
  g_object_get (object, name, &held, nullptr);
  return static_cast<bool> (held) == std::get<bool> (value);
}

// How many "notify::<name>" signals the set emits.
inline int
notifies_of_set (gpointer object, const char *name, const PropertyValue &value)
{
  int count = 0;
  const std::string signal = std::string ("notify::") + name;
  const gulong handler = g_signal_connect_swapped (object, signal.c_str (),
                                                   G_CALLBACK (+[] (int *notified) noexcept { ++*notified; }), &count);
  set_property (object, name, value);
  g_signal_handler_disconnect (object, handler);
  return count;
}

// Sets the property to its first value, again to that value, to the second and to the second
// again, and checks the notifies of each set and that the value is held.
inline void
expect_notifies (gpointer object, const NotifyCase &c)
{
  SCOPED_TRACE (c.property);
  ASSERT_FALSE (holds (object, c.property, c.first)) << "the first value must differ from the one the object has";
  EXPECT_EQ (notifies_of_set (object, c.property, c.first), 1);
  EXPECT_TRUE (holds (object, c.property, c.first));
  EXPECT_EQ (notifies_of_set (object, c.property, c.first), c.notifies_when_equal);
  EXPECT_EQ (notifies_of_set (object, c.property, c.second), 1);
  EXPECT_TRUE (holds (object, c.property, c.second));
  EXPECT_EQ (notifies_of_set (object, c.property, c.second), c.notifies_when_equal);
}

}  // namespace kf_test
