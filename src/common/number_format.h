// Shortest round-trip number texts in the form our messages and documents use:
// "85.0", "0.001234", "1e30", "1.5e-7" (the digits of the shortest form that reads
// back to the same value; positional for decimal exponents -5 < e <= 16).
#pragma once

#include <string>

namespace vel {

std::string format_shortest(double v);
std::string format_shortest(float v);

}  // namespace vel
