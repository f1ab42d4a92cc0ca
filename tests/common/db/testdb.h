// Test support for everything that needs the private MariaDB server of the test run.
//
// The test command starts one server and exports KAVOX_TEST_MYSQL_HOST, _PORT, _SOCKET, _USER
// and _PASSWORD. A test that cannot reach it fails when the environment variable CI is set (a CI
// run must never pass by skipping its database tests) and is skipped with the reason otherwise.
//
// Usage:
//   class RecorderTest : public kavox::db::testing::MySqlTest {};
//   TEST_F(RecorderTest, WritesRow) {
//       kavox::db::MySql db;
//       ASSERT_EQ(db.connect(params()), 0u) << db.errorText();   // params() names scratchDb()
//       ...
//   }
// or, without the fixture, in a test body or SetUp():
//   kavox::db::MySqlParams server;
//   KAVOX_REQUIRE_TEST_MYSQL(server);
#pragma once

#include "common/db/mysqlconn.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace kavox::db::testing {

// True when the environment variable CI is set and not empty.
bool CiRequiresServer();

// The test server from KAVOX_TEST_MYSQL_* (no default database), after checking that a connection
// works. nullopt with the reason in *why when the variables are missing or the server does not
// answer.
std::optional<MySqlParams> TestServerFromEnv(std::string* why);

// A database name unique to this process and call, built from tag (letters, digits and '_'
// kept, the rest mapped to '_'), at most 64 characters: kavox_t_<tag>_<pid>_<n>.
std::string UniqueDatabaseName(std::string_view tag);

// Fixture: SetUp() finds the server (fail or skip as above) and creates a scratch database named
// after the running test (utf8mb4); TearDown() drops it.
class MySqlTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The server without a default database.
    const MySqlParams& server() const { return server_; }
    // The server with the scratch database as default database.
    MySqlParams params() const;
    const std::string& scratchDb() const { return scratchDb_; }

private:
    MySqlParams server_;
    std::string scratchDb_;
};

}  // namespace kavox::db::testing

// Fills params (a kavox::db::MySqlParams) with the test server, or ends the current test: a
// failure when CI is set, a skip otherwise. Use in a void function (test body, SetUp).
#define KAVOX_REQUIRE_TEST_MYSQL(params)                                                   \
    do {                                                                                   \
        std::string kavoxWhy_;                                                             \
        auto kavoxServer_ = ::kavox::db::testing::TestServerFromEnv(&kavoxWhy_);           \
        if (!kavoxServer_) {                                                               \
            if (::kavox::db::testing::CiRequiresServer())                                  \
                FAIL() << "CI is set but the test MariaDB is unavailable: " << kavoxWhy_;  \
            else                                                                           \
                GTEST_SKIP() << "no test MariaDB: " << kavoxWhy_;                          \
        }                                                                                  \
        (params) = *kavoxServer_;                                                          \
    } while (0)
