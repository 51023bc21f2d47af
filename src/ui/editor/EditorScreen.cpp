#include "ui/editor/EditorScreen.h"

#include "editor/EditorController.h"
#include "base/L.h"
#include "model/ProjectStore.h"
#include "ui/kit/Badge.h"
#include "ui/kit/Kit.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/SymbolView.h"
#include "ui/kit/Theme.h"
#include "ui/editor/TranscriptTextView.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QPainter>
#include <QVideoWidget>

namespace {

// A one-pixel line in the border colour.
class Divider : public QWidget
{
public:
    Divider(Qt::Orientation orientation, int length, QWidget *parent = nullptr)
        : QWidget(parent)
    {
        if (orientation == Qt::Vertical) {
            setFixedWidth(1);
            if (length > 0)
                setFixedHeight(length);
        } else {
            setFixedHeight(1);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), Theme::border());
    }
};

// A bar on the surface colour.
class Bar : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), Theme::surface());
    }
};

// The black frame the picture sits in (also where there is none yet).
class VideoFrame : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

QLabel *mutedLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Font::lato(12));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Theme::muted());
    label->setPalette(palette);
    return label;
}

} // namespace

EditorScreen::EditorScreen(ProjectStore &store, EditorController &editor, const QUuid &project, const QUuid &media,
                           QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_editor(editor)
    , m_project(project)
    , m_media(media)
{
    // The view first: it gives the text its colours, so the item loads once.
    m_text = new TranscriptTextView(&m_editor, this);
    m_editor.open(project, media);
    const std::optional<MediaItem> item = m_store.media(project, media);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildToolBar());
    column->addWidget(new Divider(Qt::Horizontal, 0, this));

    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(m_text, 1);
    row->addWidget(new Divider(Qt::Vertical, 0, this));
    row->addWidget(buildPlayerColumn(item && item->info.videoCodec.has_value()));
    column->addLayout(row, 1);

    // The keys of the transport reach the editor through the text view:
    // the buttons never take the focus from it.
    setFocusProxy(m_text);
    m_edit->setFocusPolicy(Qt::NoFocus);
    m_play->setFocusPolicy(Qt::NoFocus);
    m_text->setFocus();

    connect(&m_editor, &EditorController::editModeChanged, this, &EditorScreen::refreshEditMode);
    PlayerController *player = m_editor.player();
    connect(player, &PlayerController::rateChanged, this, &EditorScreen::refreshTransport);
    connect(player, &PlayerController::timeChanged, this, &EditorScreen::refreshTransport);
    refreshEditMode();
    refreshTransport();
}

EditorScreen::~EditorScreen()
{
    // The next screen may already show the video: only let go of our own.
    if (m_video) {
        QMediaPlayer *player = m_editor.player()->mediaPlayer();
        if (player && player->videoOutput() == m_video)
            m_editor.player()->setVideoOutput(nullptr);
    }
}

QWidget *EditorScreen::buildToolBar()
{
    auto *bar = new Bar(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(6);

    const std::optional<MediaItem> item = m_store.media(m_project, m_media);
    auto *name = new QLabel(bar);
    Kit::setPlainText(name, item ? item->name : QString());
    name->setFont(Font::lato(15, QFont::Bold));
    row->addWidget(name);
    if (item) {
        row->addWidget(new Badge(QStringLiteral("TC ") + item->startTimecode, Theme::primary, bar));
        row->addWidget(new Badge(item->rate.label(), Theme::text2, bar));
    }
    row->addWidget(new Divider(Qt::Vertical, 18, bar));

    m_edit = new KitButton(ButtonStyle::Ghost, QString(), QStringLiteral("pencil"), bar);
    m_edit->setToolTip(QStringLiteral("Ctrl+E"));
    connect(m_edit, &QAbstractButton::clicked, this, [this] { m_editor.setEditMode(!m_editor.editMode()); });
    row->addWidget(m_edit);
    row->addStretch(1);
    m_hint = mutedLabel(bar);
    m_hint->setMinimumWidth(0);
    m_hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_hint->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(m_hint, 1);
    return bar;
}

QWidget *EditorScreen::buildPlayerColumn(bool hasVideo)
{
    auto *panel = new Bar(this);
    panel->setFixedWidth(420);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    if (hasVideo) {
        auto *frame = new VideoFrame(panel);
        frame->setFixedHeight(388 * 9 / 16);
        auto *inside = new QVBoxLayout(frame);
        inside->setContentsMargins(0, 0, 0, 0);
        m_video = new QVideoWidget(frame);
        inside->addWidget(m_video);
        m_editor.player()->setVideoOutput(m_video);
        column->addWidget(frame);
    } else {
        auto *audio = new SymbolView(QStringLiteral("waveform"), 40, Theme::muted, panel);
        audio->setFixedHeight(120);
        column->addWidget(audio);
    }

    auto *transport = new QHBoxLayout;
    transport->setSpacing(10);
    m_play = new KitButton(ButtonStyle::Primary, QString(), QStringLiteral("play.fill"), panel);
    m_play->setToolTip(L::tr(QStringLiteral("Espace"), QStringLiteral("Space")));
    connect(m_play, &QAbstractButton::clicked, m_editor.player(), &PlayerController::togglePlay);
    transport->addWidget(m_play);
    m_time = mutedLabel(panel);
    QFont mono = m_time->font();
    mono.setStyleHint(QFont::Monospace);
    mono.setFamily(QStringLiteral("DejaVu Sans Mono"));
    m_time->setFont(mono);
    transport->addWidget(m_time);
    transport->addStretch(1);
    column->addLayout(transport);
    column->addStretch(1);
    return panel;
}

void EditorScreen::refreshEditMode()
{
    const bool on = m_editor.editMode();
    m_edit->setActive(on);
    m_edit->setText(on ? L::tr(QStringLiteral("Édition (Échap pour quitter)"), QStringLiteral("Editing (Esc to leave)"))
                       : L::tr(QStringLiteral("Modifier le texte"), QStringLiteral("Edit text")));
    m_edit->setSymbol(on ? QStringLiteral("pencil.circle.fill") : QStringLiteral("pencil"));
    m_hint->setText(on ? L::tr(QStringLiteral("Tapez pour corriger · Ctrl+Espace : lecture"),
                               QStringLiteral("Type to correct · Ctrl+Space: play"))
                       : L::tr(QStringLiteral("Espace : lecture · J K L : transport · ← → : image par image"),
                               QStringLiteral("Space: play · J K L: transport · ← →: frame step")));
}

void EditorScreen::refreshTransport()
{
    PlayerController *player = m_editor.player();
    const bool playing = player->rate() != 0;
    m_play->setSymbol(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"));
    m_play->setText(playing ? L::tr(QStringLiteral("Pause"), QStringLiteral("Pause"))
                            : L::tr(QStringLiteral("Lecture"), QStringLiteral("Play")));
    m_time->setText(m_editor.timecode(player->time()));
}
