/*
 * Compares a bound template child with its expected class: a subclass passes, while a null child
 * fails and is reported as "nothing".
 */
#include "template_check.hpp"

#include "fatal.hpp"

#include <string>

namespace kf {

void
check_template_child (GtkWidget *owner, const char *id, gpointer child, GType expected) noexcept
{
  if (child != nullptr && G_TYPE_CHECK_INSTANCE_TYPE (child, expected))
    return;
  const char *found = child != nullptr ? G_OBJECT_TYPE_NAME (child) : "nothing";
  fatal (std::string ("Template child '") + id + "' of " + G_OBJECT_TYPE_NAME (owner) + " must be a "
         + g_type_name (expected) + ", but the template gives " + found);
}

}  // namespace kf
