// Shortest round-trip number texts in the form our messages and documents use:
// "85.0", "0.001234", "1e30", "1.5e-7" (the digits of the shortest form that reads
// back to the same value; positional for decimal exponents -5 < e <= 16).
#pragma once

#include <string>

namespace vel {

std::string format_shortest(double v);
std::string format_shortest(float v);

// The shortest digits that read back to v (finite), without layout: the value
// is 0.digits × 10^point, negated when `negative`. Zero is the digits "0".
struct ShortestDigits {
    bool negative = false;
    std::string digits;
    int point = 0;
};
ShortestDigits shortest_digits(double v);
ShortestDigits shortest_digits(float v);

}  // namespace vel
