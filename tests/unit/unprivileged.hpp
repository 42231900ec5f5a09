// Permission cases need a user whom file modes bind: root reads a file whatever its mode, and
// CI runs as root. Under root the calling test runs again, alone, in this same program started
// as the user nobody through setpriv (as the process tests start the program), and its result
// there becomes the result here.
#pragma once

#include <gtest/gtest.h>

#include <glib.h>
#include <string>
#include <unistd.h>

namespace kf_test {

// True when the calling test was run as nobody instead and its result checked: the caller then
// returns at once. False when this process is not root: the caller runs its checks itself.
inline bool
ran_as_unprivileged_user ()
{
  if (geteuid () != 0)
    return false;
  const testing::TestInfo *test = testing::UnitTest::GetInstance ()->current_test_info ();
  const std::string filter = std::string ("--gtest_filter=") + test->test_suite_name () + "." + test->name ();
  g_autofree char *program = g_file_read_link ("/proc/self/exe", nullptr);
  if (program == nullptr)
    {
      ADD_FAILURE () << "cannot find this test program to run it again";
      return true;
    }
  const char *argv[] = { "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", program, filter.c_str (),
                         nullptr };
  g_autofree char *out = nullptr;
  g_autofree char *err = nullptr;
  int wait_status = 0;
  g_autoptr (GError) error = nullptr;
  if (!g_spawn_sync (nullptr, const_cast<char **> (argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out,
                     &err, &wait_status, &error))
    {
      ADD_FAILURE () << "setpriv did not start: " << error->message;
      return true;
    }
  const std::string output = std::string (out ? out : "") + (err ? err : "");
  EXPECT_TRUE (g_spawn_check_wait_status (wait_status, nullptr)) << output;
  // It must have run, as nobody, and passed: a skip or a filter that matched nothing is no pass.
  EXPECT_NE (output.find ("[  PASSED  ] 1 test."), std::string::npos) << output;
  EXPECT_EQ (output.find ("[  SKIPPED ]"), std::string::npos) << output;
  return true;
}

}  // namespace kf_test
