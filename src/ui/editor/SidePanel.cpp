#include "ui/editor/SidePanel.h"

#include "app/StatusText.h"
#include "base/L.h"
#include "base/ToastCenter.h"
#include "editor/EditorController.h"
#include "editor/PlayerController.h"
#include "model/FrameRate.h"
#include "model/ProjectStore.h"
#include "ui/editor/EditorTexts.h"
#include "ui/editor/EditorWidgets.h"
#include "ui/editor/HighlightsTab.h"
#include "ui/editor/InfoTab.h"
#include "ui/editor/PictureView.h"
#include "ui/editor/PlayerSurface.h"
#include "ui/editor/QualityPanel.h"
#include "ui/editor/SpeakersTab.h"
#include "ui/kit/Kit.h"
#include "ui/kit/SymbolView.h"
#include "ui/shell/TextLabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int panelWidth = SidePanel::fullWidth;

// 16:9 at the panel's width.
constexpr int pictureHeightAt(int width)
{
    return width * 9 / 16;
}
constexpr int pictureHeight = pictureHeightAt(panelWidth);
// How far the picture gives way, and the tabs' least height, when the window
// is short (a small screen, or twice the scale): every part keeps its place
// rather than be drawn over another.
constexpr int leastPictureHeight = 90;
constexpr int leastTabsHeight = 60;

// The transport block's padding and the spacing of its buttons, which closes
// up in a narrow panel; the tab picker's padding, and its track's.
constexpr int blockPadding = 16;
constexpr int leastBlockPadding = 8; // beside the transport, in a narrow panel
constexpr int transportSpacing = 14;
constexpr int leastTransportSpacing = 4;
constexpr int pickerPadding = 12;
constexpr int leastPickerPadding = 4; // beside the picker, in a narrow panel
constexpr int trackPadding = 2;
constexpr int segmentSpacing = 2;

// The picture's frame: black at once, 16:9 at the panel's width, lower when
// the panel has no room for that.
class MediaArea : public QWidget
{
public:
    explicit MediaArea(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        setMinimumHeight(leastPictureHeight);
        setMaximumHeight(pictureHeight);
    }
    QSize sizeHint() const override { return {panelWidth, pictureHeight}; }
    QSize minimumSizeHint() const override { return {0, leastPictureHeight}; }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), Qt::black); }
};

// The tab's scrolling area asks only for its least height: the room left
// goes to it, yet the picture keeps its full height first.
class TabArea : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override { return {panelWidth, leastTabsHeight}; }
    QSize minimumSizeHint() const override { return {0, leastTabsHeight}; }
};

} // namespace

SidePanel::SidePanel(const EditorContext &context, qint64 initialTab, QWidget *parent)
    : QWidget(parent), m_context(context), m_tab(initialTab)
{
    setFixedWidth(panelWidth);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_mediaArea = new MediaArea(this);
    auto *layers = new QVBoxLayout(m_mediaArea);
    layers->setContentsMargins(0, 0, 0, 0);
    layers->setSpacing(0);
    column->addWidget(m_mediaArea);
    column->addWidget(buildTransport());
    column->addWidget(new Divider(Qt::Horizontal, this));
    column->addWidget(buildTabs());
    m_scroll = new TabArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);

    PlayerController *player = m_context.editor.player();
    connect(player, &PlayerController::timeChanged, this, &SidePanel::refreshTransport);
    connect(player, &PlayerController::rateChanged, this, &SidePanel::refreshTransport);
    connect(player, &PlayerController::durationChanged, this, &SidePanel::refreshTransport);
    connect(player, &PlayerController::pictureChanged, this, &SidePanel::refreshTransport);
    // What the player cannot do (a play stopped on a failure, the sound
    // output lost) is told in a toast as well as over the picture.
    connect(player, &PlayerController::errorOccurred, this, [](const QString &message) { ToastCenter::shared().show(message); });
    connect(&m_context.store, &ProjectStore::mediaChanged, this, [this](const QUuid &project, const QUuid &media) {
        if (project == m_context.project && media == m_context.media)
            refreshItem();
    });
    connect(&m_context.store, &ProjectStore::projectsChanged, this, &SidePanel::refreshItem);
    connect(&m_context.editor, &EditorController::revisionChanged, this, &SidePanel::refreshTabs);

    fillMediaArea();
    refreshItem();
    showTab();
}

void SidePanel::showMedia(const QUuid &media)
{
    if (media == m_context.media)
        return;
    m_context.media = media;
    fillMediaArea();
    refreshItem();
    // The tab's content belongs to the item; the tab itself stays.
    if (m_content) {
        m_content = nullptr;
        showTab();
    }
}

PictureView *SidePanel::picture() const
{
    return m_picture;
}

PlayerSurface *SidePanel::surface() const
{
    return m_picture ? m_picture->surface() : nullptr;
}

int SidePanel::transportButtonsWidth() const
{
    int width = 0;
    for (const TransportButton *button : m_transport)
        width += button->sizeHint().width();
    return width;
}

int SidePanel::pickerLabelsWidth() const
{
    int width = int(m_segments.size() - 1) * segmentSpacing + 2 * trackPadding;
    for (const SegmentButton *segment : m_segments)
        width += segment->minimumSizeHint().width();
    return width;
}

int SidePanel::leastWidth() const
{
    // The transport closed up, and every tab's label whole.
    const int gaps = int(m_transport.size()) - 1;
    const int transport = transportButtonsWidth() + gaps * leastTransportSpacing + 2 * leastBlockPadding;
    const int picker = pickerLabelsWidth() + 2 * leastPickerPadding;
    const int position = m_position->sizeHint().width() + 2 * leastBlockPadding;
    return std::min(std::max({transport, picker, position}), panelWidth);
}

void SidePanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The spacing of the transport closes up first, then its padding.
    const int gaps = int(m_transport.size()) - 1;
    const int buttons = transportButtonsWidth();
    m_transportRow->setSpacing(
        std::clamp((width() - 2 * blockPadding - buttons) / gaps, leastTransportSpacing, transportSpacing));
    const int padding = std::clamp((width() - buttons - gaps * leastTransportSpacing) / 2, leastBlockPadding, blockPadding);
    m_transportBlock->setContentsMargins(padding, blockPadding, padding, blockPadding);
    const int beside = std::clamp((width() - pickerLabelsWidth()) / 2, leastPickerPadding, pickerPadding);
    m_pickerPadding->setContentsMargins(beside, pickerPadding, beside, pickerPadding);
    // A narrower panel keeps its picture 16:9 rather than letterboxed.
    m_mediaArea->setMaximumHeight(std::max(pictureHeightAt(width()), leastPictureHeight));
}

void SidePanel::paintEvent(QPaintEvent *)
{
    // Painted each time, so that a change of appearance shows at once.
    QPainter(this).fillRect(rect(), Theme::surface());
}

void SidePanel::fillMediaArea()
{
    const std::optional<MediaItem> item = m_context.item();
    const bool hasVideo = item && item->info.videoCodec;
    if (m_picture && hasVideo) {
        m_picture->setFrameRate(item->rate.perSecond());
        m_picture->setMediaDuration(item->length());
        return;
    }
    // Shown full screen, the picture is not among the area's children.
    delete m_picture;
    qDeleteAll(m_mediaContent);
    m_mediaContent.clear();
    auto *layers = static_cast<QVBoxLayout *>(m_mediaArea->layout());
    if (hasVideo) {
        m_picture = new PictureView(m_context.editor.player(), m_mediaArea);
        m_picture->setFrameRate(item->rate.perSecond());
        m_picture->setMediaDuration(item->length());
        EditorController *editor = &m_context.editor;
        m_picture->setTransportKeys([editor](const QKeyEvent &key) { return editor->handleTransportKey(key); });
        layers->addWidget(m_picture);
        return;
    }
    // An audio file: no picture to show, the placeholder alone.
    auto *placeholder = new QWidget(m_mediaArea);
    auto *column = new QVBoxLayout(placeholder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch(1);
    auto *symbol = new SymbolView(QStringLiteral("waveform"), 44, Theme::primary, placeholder);
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    auto *label = new TextLabel(L::tr(QStringLiteral("Fichier audio"), QStringLiteral("Audio file")), Font::lato(13),
                                ThemeColor{0xFFFFFF, 0xFFFFFF, 0.7, 0.7}, placeholder);
    label->setObjectName(QStringLiteral("audioPlaceholder"));
    column->addWidget(label, 0, Qt::AlignHCenter);
    // A sound file's proxy gone or damaged is told here, as over a picture.
    auto *problem = new TextLabel(QString(), Font::lato(12), ThemeColor{0xFFFFFF, 0xFFFFFF, 0.9, 0.9}, placeholder);
    problem->setObjectName(QStringLiteral("proxyProblem"));
    problem->setWordWrap(true);
    problem->setAlignment(Qt::AlignCenter);
    problem->setContentsMargins(16, 6, 16, 0);
    column->addWidget(problem);
    PlayerController *player = m_context.editor.player();
    // Said in full: the words take the place of the symbol and its name.
    const auto tell = [problem, player, symbol, label] {
        const QString notice = player->notice();
        problem->setText(notice);
        problem->setVisible(!notice.isEmpty());
        symbol->setVisible(notice.isEmpty());
        label->setVisible(notice.isEmpty());
    };
    connect(player, &PlayerController::problemChanged, problem, tell);
    tell();
    column->addStretch(1);
    layers->addWidget(placeholder);
    m_mediaContent.append(placeholder);
}

QWidget *SidePanel::buildTransport()
{
    auto *block = new QWidget(this);
    auto *column = new QVBoxLayout(block);
    m_transportBlock = column;
    column->setContentsMargins(blockPadding, blockPadding, blockPadding, blockPadding);
    column->setSpacing(10);
    m_position = new TextLabel(QString(), EditorWidgets::mono(30, QFont::DemiBold), Theme::text, block);
    m_position->setAlignment(Qt::AlignCenter);
    column->addWidget(m_position);

    PlayerController *player = m_context.editor.player();
    auto *row = new QHBoxLayout;
    row->setSpacing(transportSpacing);
    m_transportRow = row;
    row->addStretch(1);
    const auto add = [&](size_t i, const char *symbol, const char *key, bool primary, auto action) {
        m_transport[i] = new TransportButton(QString::fromLatin1(symbol), QString::fromLatin1(key), primary, block);
        connect(m_transport[i], &QAbstractButton::clicked, this, action);
        row->addWidget(m_transport[i], 0, Qt::AlignVCenter);
    };
    add(0, "gobackward.5", "", false, [player] { player->seek(std::max(player->time() - 5, 0.0), true); });
    add(1, "backward.fill", "J", false, [player] { player->pressJ(); });
    add(2, "play.fill", "", true, [player] { player->togglePlay(); });
    add(3, "pause", "K", false, [player] { player->pause(); });
    add(4, "forward.fill", "L", false, [player] { player->pressL(); });
    add(5, "goforward.5", "", false, [player] { player->seek(std::max(player->time() + 5, 0.0), true); });
    m_transport[2]->setToolTip(L::tr(QStringLiteral("Espace"), QStringLiteral("Space")));
    row->addStretch(1);
    column->addLayout(row);

    auto *line = new QHBoxLayout;
    m_speed = new TextLabel(QString(), Font::lato(12), Theme::muted, block);
    m_time = new TextLabel(QString(), EditorWidgets::mono(11), Theme::muted, block);
    line->addWidget(m_speed);
    line->addStretch(1);
    line->addWidget(m_time);
    column->addLayout(line);
    return block;
}

QWidget *SidePanel::buildTabs()
{
    auto *outer = new QWidget(this);
    auto *padding = new QVBoxLayout(outer);
    m_pickerPadding = padding;
    padding->setContentsMargins(pickerPadding, pickerPadding, pickerPadding, pickerPadding);
    FillBox::Look look;
    look.fill = Theme::surface2;
    look.radius = 8;
    auto *track = new FillBox(look, outer);
    auto *row = new QHBoxLayout(track);
    row->setContentsMargins(trackPadding, trackPadding, trackPadding, trackPadding);
    row->setSpacing(segmentSpacing);
    for (int i = 0; i < 4; ++i) {
        m_segments[size_t(i)] = new SegmentButton(QString(), track);
        connect(m_segments[size_t(i)], &QAbstractButton::clicked, this, [this, i] { setTab(i); });
        row->addWidget(m_segments[size_t(i)]);
    }
    padding->addWidget(track);
    return outer;
}

void SidePanel::setTab(qint64 tab)
{
    if (tab == m_tab && m_content)
        return;
    m_tab = tab;
    showTab();
}

void SidePanel::refreshItem()
{
    const std::optional<MediaItem> item = m_context.item();
    m_shown = {};
    if (item) {
        m_shown.exists = true;
        m_shown.rate = item->rate;
        m_shown.startFrames = EditorTexts::startFrames(*item);
        m_shown.duration = item->length();
    }
    refreshTransport();
    refreshTabs();
}

void SidePanel::refreshTransport()
{
    PlayerController *player = m_context.editor.player();
    // The frame the picture shows: never one it has not reached yet.
    const double t = player->pictureTime();
    m_position->setText(m_shown.exists ? Timecode::string(t, m_shown.startFrames, m_shown.rate)
                                       : QStringLiteral("--:--:--:--"));
    const float rate = player->rate();
    m_transport[2]->setSymbol(rate == 0 ? QStringLiteral("play.fill") : QStringLiteral("pause.fill"));
    m_speed->setText(EditorTexts::speedText(rate));
    m_speed->setColor(rate != 0 ? Theme::primary : Theme::muted);
    m_time->setText(formatDuration(t) + QStringLiteral(" / ") + formatDuration(m_shown.exists ? m_shown.duration : 0));
}

void SidePanel::refreshTabs()
{
    const QStringList labels = {
        L::tr(QStringLiteral("Locuteurs"), QStringLiteral("Speakers")),
        QStringLiteral("Highlights (") + QString::number(m_context.editor.highlights().size()) + QLatin1Char(')'),
        L::tr(QStringLiteral("Infos"), QStringLiteral("Info")),
        L::tr(QStringLiteral("Qualité"), QStringLiteral("Quality")),
    };
    for (int i = 0; i < 4; ++i) {
        m_segments[size_t(i)]->setText(labels.at(i));
        m_segments[size_t(i)]->setChecked(m_tab == i);
    }
}

void SidePanel::showTab()
{
    QWidget *content = nullptr;
    if (m_tab == 0) {
        content = new SpeakersTab(m_context);
    } else if (m_tab == 1) {
        content = new HighlightsTab(m_context);
    } else if (m_tab == 3) {
        content = new QualityPanel(m_context);
    } else {
        content = new InfoTab(m_context);
    }
    if (QWidget *old = m_scroll->takeWidget())
        old->deleteLater();
    m_scroll->setWidget(content);
    // setWidget turns the content's fill on, in the window colour inherited
    // from above, which a change of appearance need not reach: the panel's
    // own surface, painted at each paint, shows through instead.
    content->setAutoFillBackground(false);
    m_content = content;
    refreshTabs();
}
