#include "labled_switch.hpp"

#include "toolkit/template_check.hpp"

struct _LabledSwitch
{
  GtkWidget parent_instance;

  GtkSwitch *switch_obj;
  GtkLabel *label_obj;

  char *label;
  gboolean active;
};

G_DEFINE_FINAL_TYPE (LabledSwitch, labled_switch, GTK_TYPE_WIDGET)

enum { PROP_0, PROP_LABEL, PROP_ACTIVE, N_PROPS };
static GParamSpec *properties[N_PROPS];

static void
labled_switch_get_property (GObject *object, guint prop_id, GValue *value, GParamSpec *pspec) noexcept
{
  auto *self = KF_LABLED_SWITCH (object);
  switch (prop_id)
    {
    case PROP_LABEL: g_value_set_string (value, self->label); break;
    case PROP_ACTIVE: g_value_set_boolean (value, self->active); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
    }
}

// Stores and notifies the text only when it differs.
static void
set_label (LabledSwitch *self, const char *label) noexcept
{
  // The text is never null: getters and the bound label rely on a string.
  g_return_if_fail (label != nullptr);
  if (g_strcmp0 (self->label, label) == 0)
    return;
  g_free (self->label);
  self->label = g_strdup (label);
  g_object_notify_by_pspec (G_OBJECT (self), properties[PROP_LABEL]);
}

static void
labled_switch_set_property (GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec) noexcept
{
  auto *self = KF_LABLED_SWITCH (object);
  switch (prop_id)
    {
    case PROP_LABEL: set_label (self, g_value_get_string (value)); break;
    // Notified on every set, by GObject: the switch may have been flipped by hand since, and
    // setting `active` to the value it already has must still put the switch back.
    case PROP_ACTIVE: self->active = g_value_get_boolean (value); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
    }
}

static void
labled_switch_constructed (GObject *object) noexcept
{
  G_OBJECT_CLASS (labled_switch_parent_class)->constructed (object);
  auto *self = KF_LABLED_SWITCH (object);

  // One way only: flipping the switch by hand leaves `active` as it was last set.
  g_object_bind_property (self, "label", self->label_obj, "label", G_BINDING_SYNC_CREATE);
  g_object_bind_property (self, "active", self->switch_obj, "active", G_BINDING_SYNC_CREATE);
}

static void
labled_switch_dispose (GObject *object) noexcept
{
  gtk_widget_dispose_template (GTK_WIDGET (object), KF_TYPE_LABLED_SWITCH);
  G_OBJECT_CLASS (labled_switch_parent_class)->dispose (object);
}

static void
labled_switch_finalize (GObject *object) noexcept
{
  g_free (KF_LABLED_SWITCH (object)->label);
  G_OBJECT_CLASS (labled_switch_parent_class)->finalize (object);
}

static void
labled_switch_class_init (LabledSwitchClass *klass)
{
  auto *object_class = G_OBJECT_CLASS (klass);
  auto *widget_class = GTK_WIDGET_CLASS (klass);

  object_class->get_property = labled_switch_get_property;
  object_class->set_property = labled_switch_set_property;
  object_class->constructed = labled_switch_constructed;
  object_class->dispose = labled_switch_dispose;
  object_class->finalize = labled_switch_finalize;

  const auto flags = static_cast<GParamFlags> (G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  properties[PROP_LABEL] = g_param_spec_string ("label", nullptr, nullptr, nullptr,
                                                static_cast<GParamFlags> (flags | G_PARAM_EXPLICIT_NOTIFY));
  properties[PROP_ACTIVE] = g_param_spec_boolean ("active", nullptr, nullptr, FALSE, flags);
  g_object_class_install_properties (object_class, N_PROPS, properties);

  gtk_widget_class_set_template_from_resource (widget_class,
                                               "/org/brimvex/kotoba-flashdeck/widgets/labled_switch/template.ui.xml");
  gtk_widget_class_bind_template_child (widget_class, LabledSwitch, switch_obj);
  gtk_widget_class_bind_template_child (widget_class, LabledSwitch, label_obj);
  gtk_widget_class_set_layout_manager_type (widget_class, GTK_TYPE_BOX_LAYOUT);
  // A group of controls, as a box is: screen readers otherwise announce the class name.
  gtk_widget_class_set_accessible_role (widget_class, GTK_ACCESSIBLE_ROLE_GROUP);
}

static void
labled_switch_init (LabledSwitch *self)
{
  self->label = g_strdup ("");
  self->active = FALSE;
  gtk_widget_init_template (GTK_WIDGET (self));
  KF_CHECK_TEMPLATE_CHILD (self, switch_obj, GTK_TYPE_SWITCH);
  KF_CHECK_TEMPLATE_CHILD (self, label_obj, GTK_TYPE_LABEL);
  // A screen reader names the switch by the text beside it, which follows `label`.
  gtk_accessible_update_relation (GTK_ACCESSIBLE (self->switch_obj), GTK_ACCESSIBLE_RELATION_LABELLED_BY,
                                  self->label_obj, nullptr, -1);
}

GtkSwitch *
labled_switch_get_switch (LabledSwitch *self)
{
  g_return_val_if_fail (KF_IS_LABLED_SWITCH (self), nullptr);
  return self->switch_obj;
}
