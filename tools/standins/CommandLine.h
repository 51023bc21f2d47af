#pragma once

#include <string>

// Checks of command-line values. Numbers are strict: the whole text must be
// the number, written in the C locale.
bool parseDouble(const std::string &text, double &value);
bool parseInt(const std::string &text, long &value);
// A regular file we may read (a model path).
bool isReadableFile(const std::string &path);
