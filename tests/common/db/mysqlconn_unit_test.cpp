// The MySQL wrapper's parts that need no server: identifier quoting, escaping without a
// connection, and connects that must fail within their time-out (real TCP on 127.0.0.1).
#include "common/db/mysqlconn.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

using namespace kavox::db;

namespace {

// A TCP socket on 127.0.0.1 bound to a free port; listening when asked (and then never accepting
// or answering), else closed again so the port refuses connections.
struct LocalPort {
    explicit LocalPort(bool listening) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        if (listening) {
            ::listen(fd, 8);
        } else {
            ::close(fd);
            fd = -1;
        }
    }
    ~LocalPort() {
        if (fd >= 0) ::close(fd);
    }
    int fd = -1;
    unsigned port = 0;
};

}  // namespace

TEST(MySqlQuoting, IdentifiersAreBackQuoted) {
    const struct {
        std::string_view name;
        std::optional<std::string> quoted;
    } cases[] = {
        {"kavox", "`kavox`"},
        {"my db", "`my db`"},
        {"a`b", "`a``b`"},
        {"``", "``````"},
        {"журнал", "`журнал`"},
        {"x'; DROP TABLE events; --", "`x'; DROP TABLE events; --`"},
        {"", std::nullopt},
        {std::string_view("a\0b", 3), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(QuoteIdentifier(c.name), c.quoted) << c.name;
}

TEST(MySqlQuoting, LiteralsEscapeWithoutAConnection) {
    const MySql db;
    const struct {
        std::string_view value;
        std::string_view literal;
    } cases[] = {
        {"", "''"},
        {"plain", "'plain'"},
        {"it's", "'it\\'s'"},
        {"say \"hi\"", "'say \\\"hi\\\"'"},
        {"back\\slash", "'back\\\\slash'"},
        {"tail\\", "'tail\\\\'"},
        {"a`b & <c>", "'a`b & <c>'"},
        {std::string_view("\0\n\r\x1a", 4), "'\\0\\n\\r\\Z'"},
        {"Зона 1", "'Зона 1'"},
    };
    for (const auto& c : cases) EXPECT_EQ(db.quote(c.value), c.literal) << c.value;
}

TEST(MySqlConnect, UnreachableServerFailsWithinTheConnectTimeout) {
    LocalPort refusing(false);
    LocalPort silent(true);  // accepts the TCP connection but never greets
    for (const unsigned port : {refusing.port, silent.port}) {
        MySqlParams params;
        params.host = "127.0.0.1";
        params.port = port;
        params.user = "nobody";
        params.password = "not-a-real-secret";
        params.connectTimeoutS = 1;
        params.readTimeoutS = 1;
        params.writeTimeoutS = 1;
        MySql db;
        const auto start = std::chrono::steady_clock::now();
        const unsigned error = db.connect(params);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_NE(error, 0u) << "port " << port;
        EXPECT_NE(error, kMySqlAlreadyConnected);
        EXPECT_EQ(db.errorNumber(), error);
        EXPECT_FALSE(db.errorText().empty());
        EXPECT_EQ(db.errorText().find(params.password), std::string::npos);
        // Bounded: the 1 s time-out, with room for a slow machine, never the system's minutes.
        EXPECT_LT(elapsed, std::chrono::seconds(8)) << "port " << port;
        // A failed connect leaves a handle whose queries fail instead of hanging or crashing.
        EXPECT_FALSE(db.execute("SELECT 1"));
        EXPECT_NE(db.errorNumber(), 0u);
    }
}

TEST(MySqlConnect, CallsWithoutAConnectionFail) {
    MySql db;
    MySqlResult result;
    result.rows.push_back({MySqlValue("stale")});
    EXPECT_FALSE(db.query("SELECT 1", result));
    EXPECT_TRUE(result.rows.empty());
    EXPECT_EQ(db.errorNumber(), kMySqlServerGoneError);
    EXPECT_NE(db.reconnect(), 0u);
    EXPECT_FALSE(db.hasHandle());
    EXPECT_EQ(db.threadId(), 0u);
}
