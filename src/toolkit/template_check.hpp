// The check every templated class (widget or window) runs after instantiating its template.
#pragma once

#include <gtk/gtk.h>

namespace kf {

// Ends the process when the bound child is missing or not of the expected class, naming the
// child's id, the class expected and the class found.
void check_template_child (GtkWidget *owner, const char *id, gpointer child, GType expected) noexcept;

}  // namespace kf

// Checks the field `field` of `self`, bound from the template child of the same id.
#define KF_CHECK_TEMPLATE_CHILD(self, field, type) \
  kf::check_template_child (GTK_WIDGET (self), #field, (self)->field, (type))
