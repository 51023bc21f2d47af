// A media item read short of its probed length: kept in the document, read
// from documents that do not have it, and said in both languages.

#include "Samples.h"
#include "model/Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Samples;

// Writes a project with one media carrying a ShortRead and one without. Then checks both the
// stored members and the values read back.
TEST(ShortReadRecord, KeptInTheDocumentAndAbsentFromOlderOnes)
{
    MediaItem m = minimalMedia();
    m.shortRead = ShortRead{18.6, 41.0, true};
    const QByteArray document = Json::writeProject(project({m, minimalMedia()}));
    const QJsonObject stored = QJsonDocument::fromJson(document).object()["media"].toArray()[0].toObject();
    // With endWhole false no "endWhole" member is written, while "decodingErrors" is written even
    // when false.
    EXPECT_EQ(stored["shortRead"].toObject(),
              (QJsonObject{{"decodingErrors", true}, {"expectedSeconds", 41.0}, {"readSeconds", 18.6}}));
    const Project read = Json::readProject(document);
    EXPECT_EQ(read.media[0].shortRead, m.shortRead);
    // The second media has no member, which reads back as an absent optional.
    EXPECT_EQ(read.media[1].shortRead, std::nullopt);
    // A damaged middle behind a whole end is kept as such.
    m.shortRead = ShortRead{4.8, 6.0, false, false, true};
    const QByteArray damaged = Json::writeProject(project({m}));
    // The fourth field is false and leaves no member; only the fifth, being true, adds "endWhole".
    EXPECT_EQ(QJsonDocument::fromJson(damaged).object()["media"].toArray()[0].toObject()["shortRead"].toObject(),
              (QJsonObject{{"decodingErrors", false}, {"endWhole", true}, {"expectedSeconds", 6.0}, {"readSeconds", 4.8}}));
    EXPECT_EQ(Json::readProject(damaged).media[0].shortRead, m.shortRead);
    // Without a short read the member is left out entirely rather than written empty.
    EXPECT_FALSE(Json::toJson(minimalMedia()).contains(QStringLiteral("shortRead")));
}

// Texts and summaries under both interface languages, with seconds shown to one decimal in that
// language's number format.
TEST(ShortReadRecord, SaidInTheInterfaceLanguage)
{
    // Each case pairs a ShortRead with its French and English text; 18.64 is shown as 18,6 and
    // 18.6.
    const struct {
        ShortRead read;
        const char *french;
        const char *english;
    } cases[] = {
        {{18.6, 41.0, true}, "Fichier incomplet : seules 18,6 s sur 41,0 s ont pu être lues.",
         "Incomplete file: only 18.6 s of 41.0 s could be read."},
        {{18.64, 41.0, false}, "Fichier incomplet : seules 18,6 s sur 41,0 s ont pu être lues.",
         "Incomplete file: only 18.6 s of 41.0 s could be read."},
        // Within a second of the whole: only the errors are worth saying.
        {{40.0, 41.0, true}, "Fichier endommagé : FFmpeg a signalé des erreurs de décodage, des passages peuvent manquer.",
         "Damaged file: FFmpeg reported decoding errors, some passages may be missing."},
        {{41.0, 41.0, true}, "Fichier endommagé : FFmpeg a signalé des erreurs de décodage, des passages peuvent manquer.",
         "Damaged file: FFmpeg reported decoding errors, some passages may be missing."},
        // Its end whole, its middle lost: damaged, with what was read.
        {{4.8, 6.0, false, false, true}, "Fichier endommagé : seules 4,8 s sur 6,0 s ont pu être lues, des passages "
                                         "peuvent manquer.",
         "Damaged file: only 4.8 s of 6.0 s could be read, some passages may be missing."},
        {{5.9, 6.0, true, false, true}, "Fichier endommagé : FFmpeg a signalé des erreurs de décodage, des passages "
                                        "peuvent manquer.",
         "Damaged file: FFmpeg reported decoding errors, some passages may be missing."},
    };
    // The French check runs in an inner block so its guard ends before the English one is made.
    for (const auto &c : cases) {
        {
            LanguageGuard french(QStringLiteral("fr"));
            EXPECT_EQ(c.read.text(), QString::fromUtf8(c.french));
        }
        LanguageGuard english(QStringLiteral("en"));
        EXPECT_EQ(c.read.text(), QString::fromUtf8(c.english));
    }
    LanguageGuard french(QStringLiteral("fr"));
    EXPECT_EQ((ShortRead{18.6, 41.0, true}.summary()), QStringLiteral("seules 18,6 s sur 41,0 s ont pu être lues"));
    LanguageGuard english(QStringLiteral("en"));
    EXPECT_EQ((ShortRead{18.6, 41.0, true}.summary()), QStringLiteral("only 18.6 s of 41.0 s could be read"));
    // When nothing is short but errors were reported, the summary names the errors alone.
    EXPECT_EQ((ShortRead{41.0, 41.0, true}.summary()), QStringLiteral("FFmpeg reported decoding errors"));
    // Short means more than a second missing: 40.0 of 41.0 is not short, while 39.9 is.
    EXPECT_FALSE((ShortRead{40.0, 41.0, false}.isShort()));
    EXPECT_TRUE((ShortRead{39.9, 41.0, false}.isShort()));
}
