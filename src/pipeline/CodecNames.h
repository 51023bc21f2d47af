#pragma once

#include <QString>
#include <QStringList>

#include <optional>

struct SourceInfo;

// Codec and container names as users know them ("Theora", "WMA",
// "PCM 24 bits", "MP4"), from the names ffmpeg gives them ("theora",
// "wmav2", "pcm_s24le", "mov,mp4,m4a,3gp,3g2,mj2").
namespace CodecNames {
// The known name of an ffmpeg codec, else the codec name upper-cased.
QString shown(const QString &ffmpegName);
// An audio codec's name, in the interface language where it has words
// ("PCM 24 bits" / "PCM 24-bit"); else as shown().
QString audio(const QString &ffmpegName);
// A label stored by an earlier version ("WMAV2", "PCM s24le", "AAC (m4a)")
// or in the other interface language ("PCM 24-bit"): the name audio() gives
// now; any other label unchanged.
QString relabelled(const QString &storedLabel);
// "Apple ProRes 422 HQ", from ffmpeg's profile name ("HQ").
QString proRes(const std::optional<QString> &profile);

// What ffprobe says of a file's container, and what the file holds.
struct ContainerFacts {
    QString formatName;     // "mov,mp4,m4a,3gp,3g2,mj2"
    QString formatLongName; // "QuickTime / MOV"
    QString majorBrand;     // the ISO file type box's brand ("isom", "qt  ")
    QStringList codecs;     // every stream's codec, in the report's order
    QString fileName;       // the file's name as ffprobe read it
};
// The name of the file's own kind: "MP4", "MOV (QuickTime)", "3GP",
// "MKV (Matroska)", "WebM"; else ffprobe's long name, else its short one,
// else "?". The QuickTime family is told apart by its brand, Matroska from
// WebM by what it holds; only a Matroska file that holds nothing WebM
// refuses is named by its suffix, since ffprobe does not tell the two apart.
QString container(const ContainerFacts &facts);
// A container name stored by an earlier version (ffprobe's "QuickTime /
// MOV", "Matroska / WebM"): the file's kind, from what the record holds and,
// for the QuickTime family whose brand was not kept, the file's suffix; any
// other name unchanged.
QString containerShown(const SourceInfo &info, const QString &sourcePath);
} // namespace CodecNames
