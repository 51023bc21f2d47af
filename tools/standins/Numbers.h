#pragma once

#include <string>

// Strict number parsing for command-line values: the whole text must be the
// number, written in the C locale.
bool parseDouble(const std::string &text, double &value);
bool parseInt(const std::string &text, long &value);
bool isReadableFile(const std::string &path);
