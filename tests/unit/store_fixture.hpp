// A temporary HOME with the card store created in it, shared by the tests of one program.
#pragma once

#include "data_paths.hpp"
#include "db.hpp"
#include "storage.hpp"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kf_test {

inline std::string
make_temp_home ()
{
  char folder[] = "/tmp/kf-unit-XXXXXX";
  if (mkdtemp (folder) == nullptr)
    std::abort ();
  return folder;
}

// DataPaths is written once per process, so the store lives for the whole test program.
class StoreEnvironment : public testing::Environment
{
public:
  void SetUp () override
  {
    home_ = make_temp_home ();
    setenv ("HOME", home_.c_str (), 1);
    kf::init_storage ();
  }
  void TearDown () override { std::filesystem::remove_all (home_); }

private:
  std::string home_;
};

inline int
collect_rows (void *out, int columns, char **values, char **)
{
  std::string row;
  for (int i = 0; i < columns; ++i)
    {
      if (i > 0)
        row += '|';
      row += values[i] ? values[i] : "NULL";
    }
  static_cast<std::vector<std::string> *> (out)->push_back (row);
  return 0;
}

// Every row of the query, its columns joined with "|", NULL as "NULL".
inline std::vector<std::string>
rows (sqlite3 *db, const std::string &sql)
{
  std::vector<std::string> result;
  char *error = nullptr;
  if (sqlite3_exec (db, sql.c_str (), collect_rows, &result, &error) != SQLITE_OK)
    {
      ADD_FAILURE () << sql << ": " << error;
      sqlite3_free (error);
    }
  return result;
}

inline void
exec (sqlite3 *db, const std::string &sql)
{
  char *error = nullptr;
  if (sqlite3_exec (db, sql.c_str (), nullptr, nullptr, &error) != SQLITE_OK)
    {
      ADD_FAILURE () << sql << ": " << error;
      sqlite3_free (error);
    }
}

}  // namespace kf_test
