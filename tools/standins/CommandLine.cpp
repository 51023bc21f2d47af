/*
 * Validates command-line text as strict numbers or as a readable regular file, each check
 * returning false instead of throwing.
 */
#include "CommandLine.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

bool parseDouble(const std::string &text, double &value)
{
    // The character filter rejects leading spaces, which strtod would skip, and words such as
    // "inf" or "nan".
    if (text.empty() || text.find_first_not_of("0123456789.-+eE") != std::string::npos)
        return false;
    char *end = nullptr;
    // errno is cleared so that ERANGE reflects only this call.
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && end == text.c_str() + text.size() && std::isfinite(value);
}

bool parseInt(const std::string &text, long &value)
{
    if (text.empty() || text.find_first_not_of("0123456789-+") != std::string::npos)
        return false;
    char *end = nullptr;
    errno = 0;
    value = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && end == text.c_str() + text.size();
}

bool isReadableFile(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
}
