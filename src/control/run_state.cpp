/*
 * Defines the single shared argument list, switch values and run values, and puts them back to
 * their start values.
 */
#include "control/run_state.h"

namespace kw {

ArgumentList arguments;
RunOptions options;
RunValues run;

void ResetRunState() {
    arguments = ArgumentList{};
    options = RunOptions{};
    run = RunValues{};
}

}  // namespace kw
