/*
 * Defers a callback to an idle turn of the main loop while holding its object only weakly, and
 * drops a handler's reference when its closure goes.
 */
#include "closure_data.hpp"

namespace kf {
namespace {

struct IdleRun
{
  GWeakRef object;
  WhenIdle run;
};

gboolean
run_if_alive (gpointer data) noexcept
{
  auto *idle = static_cast<IdleRun *> (data);
  // The strong reference taken here keeps the object alive until the callback has returned.
  g_autoptr (GObject) alive = G_OBJECT (g_weak_ref_get (&idle->object));
  if (alive != nullptr)
    idle->run (alive);
  return G_SOURCE_REMOVE;
}

void
free_idle_run (gpointer data) noexcept
{
  auto *idle = static_cast<IdleRun *> (data);
  g_weak_ref_clear (&idle->object);
  delete idle;
}

}  // namespace

void
unref_closure_data (gpointer data, GClosure *) noexcept
{
  g_object_unref (data);
}

void
run_when_idle (GObject *object, WhenIdle run)
{
  auto *idle = new IdleRun { {}, run };
  g_weak_ref_init (&idle->object, object);
  g_idle_add_full (G_PRIORITY_DEFAULT_IDLE, run_if_alive, idle, free_idle_run);
}

}  // namespace kf
