/*
 * Sets MaxPairs from the third run argument, keeping its previous value, initially 0, when that
 * argument cannot be used.
 */
#include "control/run_state.h"
#include "helpers/helpers.h"
#include "iddb/memory_pressure.h"

namespace kw {

std::int32_t MaxPairs = 0;

void ApplyPairLimitArgument() {
    if (arguments.count < 3) return;
    std::string_view third = arguments.entries[3];
    if (third.empty() || third[0] == '/') return;
    WholeNumber number = ReadWholeNumber(third);
    // A failed read leaves MaxPairs untouched rather than resetting it.
    if (number.ok) MaxPairs = number.value;
}

}  // namespace kw
