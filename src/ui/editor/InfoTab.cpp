/*
 * Fills the info page with label/value rows about the open media item. rows builds the list from
 * three things: the item, the last answer of the background source check, and the proxy's state.
 * It uses videoValue, proxyPicture and proxyValue for the formatted values, all static and fed
 * only through their arguments. fill shows the first row beside a Properties button and the
 * remaining rows under it. It adds a button that reveals the proxy when the proxy is present. The
 * constructor rebuilds the page whenever the player's problem changes.
 */
#include "ui/editor/InfoTab.h"

#include "app/AppModel.h"
#include "app/SourceAvailability.h"
#include "base/L.h"
#include "editor/EditorController.h"
#include "editor/PlayerController.h"
#include "editor/ProxyState.h"
#include "model/FileManager.h"
#include "model/FrameRateLabel.h"
#include "model/Languages.h"
#include "model/ProjectStore.h"
#include "pipeline/CodecNames.h"
#include "pipeline/MediaProbe.h"
#include "pipeline/ModelManager.h"
#include "pipeline/TrackAnalyzer.h"
#include "ui/kit/KitButton.h"
#include "ui/shell/TextLabel.h"

#include <QDir>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Separator between the parts of one value.
const QString dot = QStringLiteral(" · ");

QWidget *infoRow(const InfoTab::Row &row)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // The label is shown in small bold muted capitals, with the value below it in the body font.
    const QString caps = row.label.toUpper();
    auto *label = new TextLabel(caps, Font::lato(10, QFont::Bold), Theme::muted);
    label->setKerning(0.5);
    // Accents on capitals rise above the font's ascent ("MODÈLE"): room for them.
    const QFontMetrics metrics(label->font());
    // tightBoundingRect's top is negative above the baseline. When the capitals reach higher than
    // the ascent, the difference becomes top padding; otherwise the padding is 0.
    label->setContentsMargins(0, std::max(0, -metrics.tightBoundingRect(caps).top() - metrics.ascent()), 0, 0);
    auto *value = new TextLabel(row.value, Font::lato(13), Theme::text);
    value->setWordWrap(true);
    // Values can be selected with the mouse, so a path or a codec can be copied.
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(label);
    column->addWidget(value);
    return box;
}

} // namespace

InfoTab::InfoTab(const EditorContext &context, QWidget *parent) : TabPage(context, 10, Item | SourceFiles, parent)
{
    // The player finds the proxy gone, or takes it up again once rebuilt.
    connect(context.editor.player(), &PlayerController::problemChanged, this, &TabPage::refresh);
    refresh();
}

QString InfoTab::videoValue(const SourceInfo &info)
{
    QString value = MediaProbe::codecLabel(info);
    if (info.width)
        value += dot + QString::number(*info.width) + QStringLiteral("×") + QString::number(info.height.value_or(0));
    if (info.interlaced)
        value += L::tr(QStringLiteral(" · entrelacé"), QStringLiteral(" · interlaced"));
    return value;
}

std::optional<QSize> InfoTab::proxyPicture(const SourceInfo &info)
{
    // As ffmpeg's scale=-2:'min(720,ih)' sizes it: the height first, then the
    // width in proportion, rounded to the nearest even number.
    if (!info.width || !info.height || *info.width <= 0 || *info.height <= 0)
        return std::nullopt;
    const qint64 height = std::min<qint64>(720, *info.height);
    // halves is half the proportional width, rounded to nearest by adding half the divisor: (h·w/H
    // + 1)/2, floored. For 853×480 the height stays 480 and halves = 819840/1920 = 427, giving a
    // width of 854. For 1920×1080 the height becomes 720 and 640.5 floors to 640, giving 1280×720.
    // The 64-bit type keeps the products from overflowing.
    const qint64 halves = (2 * height * *info.width + 2 * *info.height) / (4 * *info.height); // rounded
    // halves is at least 1, so the width is never below 2.
    return QSize(int(std::max<qint64>(halves, 1) * 2), int(height));
}

QString InfoTab::proxyValue(const MediaItem &item)
{
    // An item with no video codec gets only the audio part.
    if (!item.info.videoCodec)
        return QStringLiteral("AAC 160 kb/s");
    QString video = QStringLiteral("H.265 (HEVC)");
    if (const std::optional<QSize> size = proxyPicture(item.info))
        video += QLatin1Char(' ') + QString::number(size->width()) + QStringLiteral("×")
                 + QString::number(size->height());
    // Encoded at the item's rate: its frames are the source's.
    return video + dot + QStringLiteral("AAC 160 kb/s") + dot + shownLabel(item.rate) + QStringLiteral(" · TC ")
           + item.startTimecode;
}

QList<InfoTab::Row> InfoTab::rows(const MediaItem &item, std::optional<bool> sourceFound, ProxyState::Kind proxy)
{
    // Each label is given in both languages, and L::tr picks one.
    const auto tr = [](const char *fr, const char *en) { return L::tr(QString::fromUtf8(fr), QString::fromUtf8(en)); };
    QList<Row> out;
    out.append({tr("Nom", "Name"), item.name});
    if (item.details && !item.details->isEmpty())
        out.append({tr("Détails", "Details"), *item.details});
    if (item.whisperModel) {
        // What transcribed: the development stand-in takes a model's name too.
        const bool standIn = item.qc && item.qc->transcriptionEngine == QLatin1String("stand-in");
        const WhisperModelInfo *row = ModelManager::catalogRow(*item.whisperModel);
        out.append({tr("Modèle de transcription", "Transcription model"),
                    standIn ? tr("Moteur de développement (substitut de Whisper, anglais seulement)",
                                 "Development engine (Whisper stand-in, English only)")
                            : row ? row->name() : *item.whisperModel});
    }
    if (item.transcript && item.transcript->translationLanguage)
        out.append({tr("Traduction", "Translation"), languageName(*item.transcript->translationLanguage)});
    out.append({tr("Fichier source", "Source file"), item.sourcePath});
    // The answer of a check in the background: a dead mount never holds the screen.
    QString status = tr("Vérification…", "Checking…");
    // While there is no answer yet (nullopt), the row reads Checking instead of waiting on the
    // check.
    if (sourceFound)
        status = *sourceFound ? tr("Connectée", "Connected")
                              : tr("Hors ligne — lecture depuis le proxy local", "Offline — playing from local proxy");
    out.append({tr("État de la source", "Source status"), status});
    out.append({tr("Conteneur", "Container"), CodecNames::containerShown(item.info, item.sourcePath)});
    out.append({tr("Vidéo", "Video"), videoValue(item.info)});
    out.append({tr("Piste audio transcrite", "Transcribed audio track"), TrackAnalyzer::label(item.audio) + dot + CodecNames::relabelled(item.audio.codec)});
    out.append({tr("Cadence", "Frame rate"), shownLabel(item.rate)});
    out.append({tr("Timecode de début", "Start timecode"),
                item.startTimecode + (item.timecodeFromSource ? tr(" (lu dans la source)", " (read from source)")
                                                              : tr(" (saisi manuellement)", " (entered manually)"))});
    // Whole, the format processing gives it; otherwise what is wrong, in the
    // words the picture and Properties use.
    QString local = ProxyState::rowText(proxy);
    // When rowText has nothing for this state, the row gives the format that proxyValue describes.
    if (local.isEmpty())
        local = proxyValue(item);
    out.append({tr("Proxy local", "Local proxy"), local});
    qsizetype words = 0;
    if (item.transcript)
        for (const Paragraph &p : item.transcript->paragraphs)
            words += p.words.size();
    out.append({tr("Mots", "Words"), QString::number(words)});
    return out;
}

void InfoTab::fill(QVBoxLayout *column)
{
    const std::optional<MediaItem> item = context().item();
    // With no open item the page stays empty.
    if (!item)
        return;
    const ProxyState::Kind proxy = ProxyState::of(context().store, context().project, *item).kind;
    const QList<Row> all = rows(*item, context().sources.exists(item->sourcePath), proxy);

    auto *nameLine = new QHBoxLayout;
    // The name row takes all spare width, so the Properties button sits at the right.
    nameLine->addWidget(infoRow(all.constFirst()), 1);
    auto *properties = new KitButton(ButtonStyle::Ghost, L::tr(QStringLiteral("Propriétés…"), QStringLiteral("Properties…")));
    properties->setObjectName(QStringLiteral("properties"));
    AppModel *model = &context().model;
    const MediaRef ref{context().project, context().media};
    // The reference is copied into the lambda, so the button opens the item that was shown when
    // the page was built.
    connect(properties, &QAbstractButton::clicked, this, [model, ref] { model->setEditMedia(ref); });
    nameLine->addWidget(properties, 0, Qt::AlignVCenter);
    column->addLayout(nameLine);
    // The loop starts from 1 because the name row is already placed.
    for (qsizetype i = 1; i < all.size(); ++i)
        column->addWidget(infoRow(all.at(i)));

    // No file to show: the row above says why, and a file manager would open on nothing.
    if (proxy == ProxyState::Kind::Missing || proxy == ProxyState::Kind::FolderLost)
        return;
    auto *reveal = new KitButton(ButtonStyle::Ghost,
                                 L::tr(QStringLiteral("Afficher le proxy dans le gestionnaire de fichiers"),
                                       QStringLiteral("Show proxy in File Manager")),
                                 QStringLiteral("folder"));
    reveal->setObjectName(QStringLiteral("revealProxy"));
    // The path is the proxy's file name in the item's media folder from the store. It is worked
    // out now and captured by the button.
    const QString proxyPath = QDir(context().store.mediaDir(context().project, item->id)).filePath(item->proxyFileName);
    connect(reveal, &QAbstractButton::clicked, this, [proxyPath] { FileManager::showItem(proxyPath); });
    auto *row = new QHBoxLayout;
    row->addWidget(reveal);
    row->addStretch(1);
    column->addLayout(row);
}
