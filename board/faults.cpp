/*
 * Parses one --fault option into a field of Faults and holds the help text for these options. The
 * text is split at its first '=', and the key selects how the value is checked and stored. Cell,
 * stuck and drop faults add up over repeated calls, while for the others the last value wins. A
 * refused option leaves the faults as they were.
 */
#include "faults.h"

#include "numbers.h"

namespace board {

const char* const fault_help =
    "    --fault boot-silent        the boot program never answers\n"
    "    --fault erase-fail         the boot program's erase fails: it answers 0xFF\n"
    "                               instead of 0xAA (also on a blank flash), starts\n"
    "                               nothing and waits for 0x00 bytes again\n"
    "    --fault cell=ADDR:pulses=N flash cell ADDR needs N program pulses of the\n"
    "                               firmware's doubling series (246, 486, ... states)\n"
    "    --fault cell=ADDR:never    flash cell ADDR never programs\n"
    "    --fault stuck=ADDR:BIT     bit BIT (0-7) of cell ADDR stays 0 after an erase\n"
    "    --fault noise=RATE         every bit on the line, both directions, flips\n"
    "                               with probability RATE, e.g. noise=1e-4\n"
    "    --fault seed=N             seed of the noise generator (default 1)\n"
    "    --fault drop=N             the Nth byte from the host (counted from 1 since\n"
    "                               power-on) is lost on the line\n"
    "    --fault power-after=STATES power fails STATES states after power-on\n"
    "    --fault power-at-command=K power fails when the Kth command byte (e, w or r)\n"
    "                               after the firmware upload arrives\n"
    "    ADDR is a flash address (0 to 0x1FFFF). After a power failure the board\n"
    "    is off; power returns, in boot mode, when the next host opens the line.\n";

bool parse_fault(const std::string& text, Faults& f, std::string& error)
{
    // Set in advance, so that a refusal need only return false; success clears it at the end.
    error = "bad --fault value '" + text + "' (see --help)";
    // Only the first '=' splits: "cell=256:pulses=3" gives the key "cell" and the value
    // "256:pulses=3".
    auto eq = text.find('=');
    std::string key = text.substr(0, eq);
    std::string value = eq == std::string::npos ? "" : text.substr(eq + 1);
    std::uint64_t n = 0;
    // The options without a value refuse one: "boot-silent=1" matches no branch and ends in the
    // last else.
    if (key == "boot-silent" && eq == std::string::npos) {
        f.boot_silent = true;
    } else if (key == "erase-fail" && eq == std::string::npos) {
        f.erase_fails = true;
    } else if (key == "cell" || key == "stuck") {
        auto colon = value.find(':');
        std::uint64_t addr = 0;
        // The range is checked on the 64-bit number, before it is narrowed to 32 bits, so a huge
        // address cannot wrap into the flash.
        if (colon == std::string::npos || !parse_number(value.substr(0, colon), addr) || addr >= 0x20000)
            return false;
        std::string rest = value.substr(colon + 1);
        if (key == "stuck") {
            if (!parse_number(rest, n) || n > 7)
                return false;
            f.stuck.emplace_back(static_cast<std::uint32_t>(addr), static_cast<int>(n));
        } else if (rest == "never") {
            f.cell_never.push_back(static_cast<std::uint32_t>(addr));
        } else if (rest.rfind("pulses=", 0) == 0 && parse_number(rest.substr(7), n) && n >= 1 && n <= 16) {
            f.cell_pulses.emplace_back(static_cast<std::uint32_t>(addr), static_cast<int>(n));
        } else {
            return false;
        }
    } else if (key == "noise") {
        double rate = 0;
        // Written as a negated range so that a NaN, which fails every comparison, is refused too.
        if (!parse_real(value, rate) || !(rate >= 0 && rate <= 1))
            return false;
        // From here on the number is parsed in the condition itself, so a bad one falls through to
        // the final else. Zero is a valid seed or power-after time, but not a valid drop or
        // power-at-command, which count from 1.
        f.noise = rate;
    } else if (key == "seed" && parse_number(value, n)) {
        f.seed = n;
    } else if (key == "drop" && parse_number(value, n) && n >= 1) {
        f.drop.push_back(n);
    } else if (key == "power-after" && parse_number(value, n)) {
        f.power_after = n;
    } else if (key == "power-at-command" && parse_number(value, n) && n >= 1) {
        f.power_at_command = n;
    } else {
        return false;
    }
    error.clear();
    return true;
}

} // namespace board
