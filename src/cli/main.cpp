#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/standard_descriptors.h"
#include "export/interrupt_cleanup.h"

int main(int argc, char** argv) {
    tallyscope::openStandardDescriptors();
    tallyscope::removeTemporariesOnSignals();
    return tallyscope::runCli(std::vector<std::string>(argv + 1, argv + argc));
}
