/*
 * Holds the about window's credits. build() makes the entries, and each text that differs between
 * the languages is chosen by L::tr at the moment of the call. list() builds them once and returns
 * that same copy on every later call. note() gives the text under the list, chosen afresh each
 * time.
 */
#include "ui/windows/Credits.h"

#include "base/L.h"

namespace Credits {

namespace {
// Shortens the bilingual calls: the literals hold accented UTF-8 text, so each is read with
// fromUtf8 before L::tr picks one.
QString tr(const char *fr, const char *en)
{
    return L::tr(QString::fromUtf8(fr), QString::fromUtf8(en));
}
} // namespace

QList<Credit> build()
{
    // Ten entries, in this order. Only the texts that differ between French and English go through
    // tr; names and licence lines that read the same in both stay plain literals.
    return {
        {QStringLiteral("whisper.cpp / ggml"), tr("Moteur de transcription", "Transcription engine"),
         QStringLiteral("MIT · © The ggml authors"), QStringLiteral("https://github.com/ggml-org/whisper.cpp")},
        {QStringLiteral("OpenAI Whisper (modèles / models)"),
         tr("Modèles de reconnaissance vocale", "Speech recognition models"), QStringLiteral("MIT · © OpenAI"),
         QStringLiteral("https://github.com/openai/whisper")},
        {QStringLiteral("Silero VAD"), tr("Détection de la voix (contrôle qualité)", "Voice detection (quality control)"),
         QStringLiteral("MIT · © Silero Team"), QStringLiteral("https://github.com/snakers4/silero-vad")},
        {tr("FFmpeg 5.1 (compilation Debian)", "FFmpeg 5.1 (Debian build)"),
         tr("Lecture des formats, proxys, extraits vidéo, incrustation du timecode",
            "Format reading, proxies, clips, timecode burn-in"),
         tr("GPL v2 ou ultérieure (avec libx264 et libx265) · code source et scripts de compilation : "
            "sources.debian.org/src/ffmpeg",
            "GPL v2 or later (with libx264 and libx265) · source code and build scripts: sources.debian.org/src/ffmpeg"),
         QStringLiteral("https://ffmpeg.org")},
        {QStringLiteral("sherpa-onnx"), tr("Détection des locuteurs", "Speaker detection"),
         QStringLiteral("Apache License 2.0 · © Xiaomi Corporation"), QStringLiteral("https://github.com/k2-fsa/sherpa-onnx")},
        {QStringLiteral("ONNX Runtime"),
         tr("Exécution des réseaux de neurones des locuteurs", "Runs the speaker neural networks"),
         QStringLiteral("MIT · © Microsoft Corporation"), QStringLiteral("https://onnxruntime.ai")},
        {QStringLiteral("pyannote segmentation-3.0"), tr("Segmentation des tours de parole", "Speech-turn segmentation"),
         QStringLiteral("MIT · © CNRS"), QStringLiteral("https://huggingface.co/pyannote/segmentation-3.0")},
        {QStringLiteral("WeSpeaker ResNet34 (VoxCeleb)"), tr("Empreintes vocales des locuteurs", "Speaker voice embeddings"),
         QStringLiteral("CC BY 4.0 · WeSpeaker; VoxCeleb (University of Oxford, VGG)"),
         QStringLiteral("https://github.com/wenet-e2e/wespeaker")},
        {QStringLiteral("Lato"), tr("Police de caractères", "Typeface"),
         QStringLiteral("SIL Open Font License 1.1 · © Łukasz Dziedzic"), QStringLiteral("https://www.latofonts.com")},
        {QStringLiteral("Qt 6, Apertium, GStreamer"),
         tr("Interface, traduction sur l'appareil, lecture", "Interface, on-device translation, playback"),
         tr("Qt 6 : LGPL v3 · Apertium : GPL · GStreamer : LGPL", "Qt 6: LGPL v3 · Apertium: GPL · GStreamer: LGPL"),
         QStringLiteral("https://www.qt.io")},
    };
}

// Returns a reference to a static that lives until the program ends.
const QList<Credit> &list()
{
    // A function-local static: the language guarantees it is built once, on the first call. It is
    // never rebuilt, so after a change of language these entries stay in the old one; a caller
    // that must follow the language calls build() instead.
    static const QList<Credit> credits = build();
    return credits;
}

QString note()
{
    // Built on each call, unlike list(), so it always follows the current interface language.
    return tr("FFmpeg est un programme distinct que Palomet lance ; son code source et les scripts de compilation de "
              "Debian sont publiés sur sources.debian.org/src/ffmpeg et salsa.debian.org/multimedia-team/ffmpeg. "
              "Les moteurs de reconnaissance vocale et de détection des locuteurs, et leurs modèles, servent quand "
              "ils sont installés sur cet ordinateur. Les textes complets des licences accompagnent l'application "
              "(bouton ci-dessous).",
              "FFmpeg is a separate program that Palomet runs; its source code and Debian's build scripts are "
              "published at sources.debian.org/src/ffmpeg and salsa.debian.org/multimedia-team/ffmpeg. The speech "
              "recognition and speaker detection engines, and their models, are used when they are installed on "
              "this computer. The full licence texts come with the application (button below).");
}

} // namespace Credits
