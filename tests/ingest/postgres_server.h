// A PostgreSQL server of the tests' own: a fresh data folder, a Unix socket in a private folder,
// no TCP port, started as an unprivileged user when the tests run as root.
#pragma once

#include <optional>
#include <string>

namespace tallyscope::test {

class PostgresServer {
  public:
    // Starts a server; `problem()` says why not when the binaries are missing or it fails.
    PostgresServer();
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    bool running() const { return problem_.empty(); }
    const std::string& problem() const { return problem_; }
    // A libpq URI for the database "tallyscope" as user "tallyscope" over the socket.
    std::string uri() const;
    // The password of user tallyscope, which the server asks for.
    static constexpr const char* kPassword = "s3cret-Pa55";
    // Runs SQL through psql; returns its output (tuples only, unaligned).
    std::string query(const std::string& sql) const;
    void stop();
    bool start();

  private:
    std::string run(const std::string& command) const;

    std::string bin_;     // the folder of initdb, pg_ctl and psql
    std::string folder_;  // data in data/, the socket in socket/
    std::string asUser_;  // "runuser -u postgres -- " when root
    std::string problem_;
};

}  // namespace tallyscope::test
