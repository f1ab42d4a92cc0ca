/*
 * Finds the MariaDB server of the test run through environment variables and gives each fixture
 * test a scratch database of its own on it. SetUp() probes the server, then creates the database
 * over a short-lived admin connection; TearDown() opens another one to drop it. Between the two,
 * scratchDb_ holds the name, and an empty name means there is nothing to drop.
 */
#include "tests/common/db/testdb.h"

#include <atomic>
#include <cstdlib>
#include <unistd.h>

namespace kavox::db::testing {

namespace {

constexpr unsigned kProbeTimeoutS = 2;
constexpr size_t kMaxDatabaseNameChars = 64;  // MariaDB's identifier limit

std::string envOr(const char* name, const char* def = "") {
    const char* value = std::getenv(name);
    return value ? value : def;
}

}  // namespace

bool CiRequiresServer() {
    const char* ci = std::getenv("CI");
    return ci && *ci;
}

std::optional<MySqlParams> TestServerFromEnv(std::string* why) {
    MySqlParams params;
    params.host = envOr("KAVOX_TEST_MYSQL_HOST");
    params.socket = envOr("KAVOX_TEST_MYSQL_SOCKET");
    params.user = envOr("KAVOX_TEST_MYSQL_USER");
    params.password = envOr("KAVOX_TEST_MYSQL_PASSWORD");
    const std::string port = envOr("KAVOX_TEST_MYSQL_PORT");
    if (params.user.empty() || (params.host.empty() && params.socket.empty())) {
        if (why) *why = "KAVOX_TEST_MYSQL_USER and KAVOX_TEST_MYSQL_HOST or _SOCKET are not set";
        return std::nullopt;
    }
    if (!port.empty()) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(port.c_str(), &end, 10);
        // strtoul stops at the first character that is no digit, so "33a" leaves end on the 'a'
        // and is refused. "-1" wraps to a huge value and fails the upper bound.
        if (*end != '\0' || value == 0 || value > 65535) {
            if (why) *why = "KAVOX_TEST_MYSQL_PORT is not a port number: " + port;
            return std::nullopt;
        }
        params.port = static_cast<unsigned>(value);
    }
    params.connectTimeoutS = kProbeTimeoutS;
    params.readTimeoutS = 10;
    params.writeTimeoutS = 10;

    MySql probe;
    if (probe.connect(params) != 0) {
        if (why) *why = "cannot connect: " + std::to_string(probe.errorNumber()) + " " + probe.errorText();
        return std::nullopt;
    }
    return params;
}

std::string UniqueDatabaseName(std::string_view tag) {
    static std::atomic<unsigned> counter{0};
    const std::string suffix = "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
    std::string name = "kavox_t_";
    for (const char c : tag) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        name += keep ? c : '_';
    }
    // The tag is cut and not the suffix, because the suffix makes the name unique. With pid 12345
    // and counter 0 the suffix "_12345_0" has 8 characters, so name shrinks to 56, of which
    // "kavox_t_" takes 8.
    if (name.size() + suffix.size() > kMaxDatabaseNameChars) name.resize(kMaxDatabaseNameChars - suffix.size());
    return name + suffix;
}

void MySqlTest::SetUp() {
    // On a failure or skip the macro returns from SetUp() here. GoogleTest still calls TearDown(),
    // which finds scratchDb_ empty and returns.
    KAVOX_REQUIRE_TEST_MYSQL(server_);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name =
        UniqueDatabaseName(info ? std::string(info->test_suite_name()) + "_" + info->name() : "test");
    MySql admin;
    ASSERT_EQ(admin.connect(server_), 0u) << admin.errorText();
    ASSERT_TRUE(admin.execute("CREATE DATABASE " + *QuoteIdentifier(name) + " CHARACTER SET utf8mb4"))
        << admin.errorNumber() << " " << admin.errorText();
    // Set only after CREATE DATABASE succeeded, so TearDown() never drops a database this test did
    // not create.
    scratchDb_ = name;
}

void MySqlTest::TearDown() {
    if (scratchDb_.empty()) return;
    MySql admin;
    if (admin.connect(server_) == 0) {
        EXPECT_TRUE(admin.execute("DROP DATABASE IF EXISTS " + *QuoteIdentifier(scratchDb_)))
            << admin.errorNumber() << " " << admin.errorText();
    } else {
        ADD_FAILURE() << "cannot drop scratch database " << scratchDb_ << ": " << admin.errorText();
    }
    scratchDb_.clear();
}

MySqlParams MySqlTest::params() const {
    MySqlParams p = server_;
    p.database = scratchDb_;
    return p;
}

}  // namespace kavox::db::testing
