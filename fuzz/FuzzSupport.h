#pragma once

// What every fuzz target shares: an application object (settings and the
// interface language read through it) and a way to split one input into a
// few values.
#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace FuzzSupport {

inline void initialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
}

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// A double from the first eight bytes (consumed), or `fallback`.
inline double takeDouble(const uint8_t *&data, size_t &size, double fallback)
{
    if (size < 8)
        return fallback;
    double value;
    std::memcpy(&value, data, 8);
    data += 8;
    size -= 8;
    return value;
}

} // namespace FuzzSupport

#define PALOMET_FUZZ_INIT                                                                                              \
    extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)                                                       \
    {                                                                                                                  \
        FuzzSupport::initialize(argc, argv);                                                                           \
        return 0;                                                                                                      \
    }
