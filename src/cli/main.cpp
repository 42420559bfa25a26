/*
 * Prepares the standard descriptors, signal cleanup and program arguments, then passes everything
 * after the program name to runCli, whose result becomes the exit status.
 */
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/program_arguments.h"
#include "cli/standard_descriptors.h"
#include "export/interrupt_cleanup.h"

int main(int argc, char** argv) {
    tallyscope::openStandardDescriptors();
    tallyscope::removeTemporariesOnSignals();
    tallyscope::keepProgramArguments(argc, argv);
    return tallyscope::runCli(std::vector<std::string>(argv + 1, argv + argc));
}
