// Runs a piece of code with the solid fix trace flag and every printer on and returns what it
// wrote to the progress file (captured in a temporary file that is removed).
#pragma once

#include <functional>
#include <string>

std::string capture_fix_trace(const std::function<void()>& f);
