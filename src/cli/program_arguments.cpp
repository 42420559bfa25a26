/*
 * Lets a secret given on the command line be blotted out of the process's own arguments.
 * connectionPassword() finds the secret in a connection text, and hideArgumentText() overwrites it
 * in the vector that keepProgramArguments() must have stored before.
 */
#include "cli/program_arguments.h"

#include <cstring>

namespace tallyscope {
namespace {

int argumentCount = 0;
char** arguments = nullptr;

}  // namespace

void keepProgramArguments(int argc, char** argv) {
    argumentCount = argc;
    arguments = argv;
}

void hideArgumentText(const std::string& secret) {
    // An empty text matches everywhere without advancing, so the loop below would not end.
    if (secret.empty()) {
        return;
    }
    for (int i = 0; i < argumentCount; ++i) {
        for (char* at = std::strstr(arguments[i], secret.c_str()); at;
             at = std::strstr(at + secret.size(), secret.c_str())) {
            std::memset(at, 'x', secret.size());
        }
    }
}

std::string connectionPassword(const std::string& connection) {
    const std::string_view text = connection;
    if (const std::size_t key = text.find("password="); key != std::string_view::npos) {
        const std::string_view value = text.substr(key + 9);
        return std::string(value.substr(0, value.find_first_of("& ")));
    }
    const std::size_t scheme = text.find("://");
    if (scheme == std::string_view::npos) {
        return "";
    }
    const std::string_view rest = text.substr(scheme + 3);
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?"));
    const std::size_t at = authority.rfind('@');
    if (at == std::string_view::npos) {
        return "";
    }
    const std::string_view userinfo = authority.substr(0, at);
    const std::size_t colon = userinfo.find(':');
    return colon == std::string_view::npos ? "" : std::string(userinfo.substr(colon + 1));
}

}  // namespace tallyscope
