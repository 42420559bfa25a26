/*
 * Runs a throwaway PostgreSQL server by calling its command-line tools through the shell. The
 * constructor finds the binaries, makes a folder under /tmp, runs initdb, starts the server and
 * creates the database, in that order, and gives up at the first failure with the reason in
 * problem_. An empty problem_ is what running() goes by, so callers check it before they use uri()
 * or query(). stop() and start() work on the same data folder, which lasts until the destructor
 * removes it.
 */
#include "postgres_server.h"

#include <glob.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace tallyscope::test {
namespace {

std::string newestServerBin() {
    glob_t found{};
    std::string bin;
    if (::glob("/usr/lib/postgresql/*/bin/pg_ctl", 0, nullptr, &found) == 0) {
        // glob sorts its matches, and the last is taken: with 15 and 16 installed,
        // /usr/lib/postgresql/16/bin.
        bin = found.gl_pathv[found.gl_pathc - 1];
        bin.erase(bin.size() - std::string("/pg_ctl").size());
    }
    ::globfree(&found);
    return bin;
}

}  // namespace

std::string PostgresServer::run(const std::string& command) const {
    std::string out;
    // Error messages are joined to the output and the exit status is dropped, so callers judge by
    // the text or by the files a command leaves.
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen((command + " 2>&1").c_str(), "r"),
                                                     ::pclose);
    if (!pipe) {
        return "cannot run " + command;
    }
    std::array<char, 4096> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe.get())) {
        out += buffer.data();
    }
    return out;
}

PostgresServer::PostgresServer() {
    bin_ = newestServerBin();
    if (bin_.empty()) {
        problem_ = "PostgreSQL's server is not installed (Debian package postgresql)";
        return;
    }
    // A writable array, because mkdtemp puts the final name in place of the X's.
    char pattern[] = "/tmp/tallyscope-pg-XXXXXX";
    if (!::mkdtemp(pattern)) {
        problem_ = "cannot make a temporary folder";
        return;
    }
    folder_ = pattern;
    std::filesystem::create_directories(folder_ + "/socket");
    // PostgreSQL refuses to run as root, and the new folder is open to its owner alone, so it is
    // handed to the user postgres.
    if (::geteuid() == 0) {
        asUser_ = "runuser -u postgres -- ";
        run("chown -R postgres " + folder_);
    }
    // Written after the chown and thus owned by root in that case; mode 644 lets postgres read it.
    const std::string passwordFile = folder_ + "/password";
    run("printf '%s\\n' '" + std::string(kPassword) + "' > " + passwordFile + " && chmod 644 " +
        passwordFile);
    const std::string init =
        run(asUser_ + bin_ + "/initdb -D " + folder_ + "/data -U tallyscope -E UTF8 --locale=C " +
            "--auth-local=scram-sha-256 --auth-host=scram-sha-256 --pwfile=" + passwordFile);
    if (!std::filesystem::exists(folder_ + "/data/PG_VERSION")) {
        problem_ = "initdb failed: " + init;
        return;
    }
    if (!start()) {
        return;
    }
    const std::string made = run("PGPASSWORD='" + std::string(kPassword) + "' " + bin_ +
                                 "/psql -X -q -d 'postgresql:///postgres?host=" + folder_ +
                                 "/socket&user=tallyscope' -c 'CREATE DATABASE tallyscope'");
    // With -q psql prints nothing on success, so any output is an error.
    if (!made.empty()) {
        problem_ = "cannot create the database: " + made;
    }
}

bool PostgresServer::start() {
    const std::string out = run(asUser_ + bin_ + "/pg_ctl -D " + folder_ + "/data -l " + folder_ +
                                "/log -w -t 60 -o \"-k " + folder_ +
                                "/socket -c listen_addresses='' -c fsync=off\" start");
    // The socket's name carries the default port number even though no TCP port is opened.
    if (run("test -S " + folder_ + "/socket/.s.PGSQL.5432 && echo yes").rfind("yes", 0) != 0) {
        problem_ = "the server did not start: " + out;
        return false;
    }
    // A restart that works makes running() true again.
    problem_.clear();
    return true;
}

void PostgresServer::stop() {
    // Immediate mode cuts off sessions without a clean shutdown; the next start recovers from the
    // write-ahead log and uncommitted rows are gone.
    run(asUser_ + bin_ + "/pg_ctl -D " + folder_ + "/data -m immediate -w stop");
}

PostgresServer::~PostgresServer() {
    // Empty when the constructor gave up before making a folder.
    if (!folder_.empty()) {
        stop();
        std::filesystem::remove_all(folder_);
    }
}

std::string PostgresServer::uri() const {
    return "postgresql:///tallyscope?host=" + folder_ + "/socket&user=tallyscope";
}

std::string PostgresServer::query(const std::string& sql) const {
    // The SQL stands in double quotes in a shell command, so it must hold no double quote, dollar
    // sign or backtick.
    return run("PGPASSWORD='" + std::string(kPassword) + "' " + bin_ + "/psql -X -q -A -t -d '" +
               uri() + "' -c \"" + sql + "\"");
}

}  // namespace tallyscope::test
