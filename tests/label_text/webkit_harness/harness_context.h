// The label context the comparison runs the engine with: WebKit, the host's
// ascent/descent and the host's substitute faces, as an export would.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "label_text/label_font.h"

std::unique_ptr<vel::label_text::LabelContext> harness_context();
std::vector<std::string> harness_texts();
