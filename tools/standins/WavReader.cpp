/*
 * Loads a 16 kHz mono 16-bit PCM WAV into memory. readWav16k checks the RIFF or RF64 header, then
 * hops from chunk to chunk by their 8-byte headers, starting at offset 12. Along the way it keeps
 * the 64-bit data size from ds64 and the fields readFormat takes from fmt. At the first data chunk
 * it checks the format and reads the samples straight into the vector, ignoring any later chunk.
 * The file handle is owned by a unique_ptr, which closes it on every return.
 */
#include "WavReader.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The top byte is widened to 32 bits before its shift, so a value of 0x80 or more never moves into
// the sign bit of int.
uint32_t le32(const unsigned char *p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const unsigned char *p) { return uint16_t(p[0] | p[1] << 8); }
uint64_t le64(const unsigned char *p) { return le32(p) | uint64_t(le32(p + 4)) << 32; }

bool seekTo(std::FILE *f, uint64_t offset) { return fseeko(f, off_t(offset), SEEK_SET) == 0; }

uint64_t fileSize(std::FILE *f)
{
    // Leaves the position at the end, so callers seek before reading; a result of 0 on failure
    // makes the chunk walk find nothing.
    if (fseeko(f, 0, SEEK_END) != 0)
        return 0;
    const off_t size = ftello(f);
    return size < 0 ? 0 : uint64_t(size);
}

struct Format {
    bool found = false;
    int tag = 0, channels = 0, rate = 0, bits = 0;
};

bool readFormat(std::FILE *f, uint64_t size, Format &fmt)
{
    unsigned char b[40] = {};
    // Reads at most 40 bytes of the chunk body. A chunk under 16 bytes cannot hold the fields at
    // offsets 0, 2, 4 and 14, and is refused.
    const size_t want = size < sizeof b ? size_t(size) : sizeof b;
    if (want < 16 || std::fread(b, 1, want, f) != want)
        return false;
    fmt.found = true;
    fmt.tag = le16(b);
    fmt.channels = le16(b + 2);
    fmt.rate = int(le32(b + 4));
    fmt.bits = le16(b + 14);
    // WAVE_FORMAT_EXTENSIBLE: the sub-format's first two bytes hold the tag.
    if (fmt.tag == 0xFFFE && want >= 26)
        fmt.tag = le16(b + 24);
    return true;
}

} // namespace

bool readWav16k(const std::string &path, WavAudio &audio, std::string &error)
{
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = "cannot open '" + path + "': " + std::strerror(errno);
        return false;
    }
    std::FILE *f = file.get();
    const uint64_t total = fileSize(f);
    unsigned char head[12];
    if (!seekTo(f, 0) || std::fread(head, 1, 12, f) != 12
        || (std::memcmp(head, "RIFF", 4) != 0 && std::memcmp(head, "RF64", 4) != 0)
        || std::memcmp(head + 8, "WAVE", 4) != 0) {
        error = "'" + path + "' is not a WAV file";
        return false;
    }
    const bool rf64 = std::memcmp(head, "RF64", 4) == 0;
    uint64_t dataSize64 = 0;
    Format fmt;
    uint64_t pos = 12;
    while (pos + 8 <= total) {
        unsigned char ch[8];
        if (!seekTo(f, pos) || std::fread(ch, 1, 8, f) != 8)
            break;
        uint64_t size = le32(ch + 4);
        const uint64_t body = pos + 8;
        if (std::memcmp(ch, "ds64", 4) == 0 && size >= 16) {
            unsigned char ds[16];
            // Bytes 8 to 15 of the ds64 body hold the 64-bit data size.
            if (std::fread(ds, 1, 16, f) == 16)
                dataSize64 = le64(ds + 8);
        } else if (std::memcmp(ch, "fmt ", 4) == 0) {
            if (!readFormat(f, size, fmt)) {
                error = "'" + path + "' has a damaged format chunk";
                return false;
            }
        } else if (std::memcmp(ch, "data", 4) == 0) {
            if (!fmt.found) {
                error = "'" + path + "' has no format chunk before its data";
                return false;
            }
            if (fmt.tag != 1 || fmt.channels != 1 || fmt.rate != 16000 || fmt.bits != 16) {
                error = "'" + path + "' is not 16 kHz mono 16-bit PCM";
                return false;
            }
            // In RF64 the 32-bit size 0xFFFFFFFF defers to the ds64 value read earlier in the
            // walk.
            if (rf64 && size == 0xFFFFFFFFu)
                size = dataSize64;
            const uint64_t available = total - body;
            // Example: a 1000-byte file whose data body starts at 44 but claims more keeps 956
            // bytes, which size / 2 turns into 478 samples; an odd last byte is dropped.
            if (size > available)
                size = available;
            audio.sampleRate = fmt.rate;
            audio.channels = fmt.channels;
            audio.bitsPerSample = fmt.bits;
            audio.samples.resize(size_t(size / 2));
            if (!seekTo(f, body)
                || std::fread(audio.samples.data(), 2, audio.samples.size(), f) != audio.samples.size()) {
                error = "cannot read the samples of '" + path + "'";
                return false;
            }
            // The files are little-endian; so are the machines we build for.
            static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
            return true;
        }
        // Example: a 7-byte chunk at 12 puts the next header at 12 + 8 + 7 + 1 = 28.
        pos = body + size + (size & 1); // chunks are padded to even sizes
    }
    error = "'" + path + "' has no audio data";
    return false;
}
