// Program entry: hands the command-line parameters to the main sequence.
#include <string>
#include <vector>

#include "control/main_sequence.h"

int main(int argc, char** argv) {
    std::vector<std::string> parameters;
    for (int i = 1; i < argc; ++i) parameters.emplace_back(argv[i]);
    return kw::RunKettwerk(parameters);
}
