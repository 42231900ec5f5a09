// An on/off switch with a line of text beside it.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define KF_TYPE_LABLED_SWITCH (labled_switch_get_type ())
G_DECLARE_FINAL_TYPE (LabledSwitch, labled_switch, KF, LABLED_SWITCH, GtkWidget)

// The inner switch, to which the owner binds a setting.
GtkSwitch *labled_switch_get_switch (LabledSwitch *self);

G_END_DECLS
