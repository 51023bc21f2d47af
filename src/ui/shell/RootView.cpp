/*
 * Builds the main window's content: a sidebar, a one-pixel divider, and a central area whose
 * stacked layout holds the current screen. refresh turns the store's selection into a Key. Only
 * when that key changes does it make the matching screen through the Screens factories, or a plain
 * label, and swap it in; an editor screen may instead be re-pointed in place. The capsules, the
 * drop highlight and the toast are free children laid over everything by placeOverlays, which
 * store, clip and toast signals call again. Dropped URLs are filtered to local files and handed to
 * the model's import queue.
 */
#include "ui/shell/RootView.h"

#include "app/AppModel.h"
#include "app/ClipExportState.h"
#include "base/ToastCenter.h"
#include "editor/EditorController.h"
#include "model/ProjectStore.h"
#include "pipeline/Pipeline.h"
#include "ui/kit/Kit.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ToastOverlay.h"
#include "ui/shell/CentralRoom.h"
#include "ui/shell/WindowRegistry.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QStackedLayout>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int kSidebarWidth = 260;

// A capsule of text (and a bar) drawn on a filled pill.
class Capsule : public QWidget
{
public:
    // The fill is a function, so its colour is read on every paint rather than fixed here; mouse
    // events pass through the capsule to whatever lies beneath.
    Capsule(std::function<QColor()> fill, QColor textColour, int hPad, int vPad, QWidget *parent)
        : QWidget(parent), m_fill(std::move(fill))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(hPad, vPad, hPad, vPad);
        row->setSpacing(10);
        bar = new QProgressBar(this);
        bar->setTextVisible(false);
        bar->setFixedHeight(6);
        label = Kit::plainLabel(QString(), this);
        label->setFont(Theme::font(13, QFont::Bold));
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, textColour);
        label->setPalette(p);
        row->addWidget(bar);
        row->addWidget(label);
    }

    QProgressBar *bar;
    QLabel *label;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_fill());
        // A corner radius of half the height turns the rectangle into a full pill.
        p.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
    }

private:
    std::function<QColor()> m_fill;
};

// The dashed frame shown while files hover over the window.
class DropHighlight : public QWidget
{
public:
    explicit DropHighlight(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Inset 12 px from the view's edges. Dash lengths are in pen widths, so 10/3 at a 3 px pen
        // gives 10 px dashes and 10 px gaps. The outline is pulled in by half the pen width so the
        // whole stroke lies inside the filled area.
        const QRectF r = QRectF(rect()).adjusted(12, 12, -12, -12);
        QColor fill = Theme::primary();
        fill.setAlphaF(0.06);
        p.fillRect(r, fill);
        QPen pen(Theme::primary(), 3);
        pen.setDashPattern({10.0 / 3, 10.0 / 3});
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), 16, 16);
    }
};

// Takes the place of a screen whose factory was not given, showing the text centred.
QWidget *fallbackScreen(const QString &text)
{
    auto *label = Kit::plainLabel(text);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

RootView::RootView(ProjectStore &store, AppModel &model, ToastCenter &toasts, ClipExportState &clip, Screens screens,
                   QWidget *parent)
    : QWidget(parent), m_store(store), m_model(model), m_clip(clip), m_screens(std::move(screens))
{
    setAcceptDrops(true);
    Kit::fillBackground(this, Theme::background());

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Without a sidebar factory an empty widget takes its place. The 260 px is only a start;
    // fitSidebar may narrow it.
    m_sidebar = m_screens.sidebar ? m_screens.sidebar() : new QWidget;
    m_sidebar->setFixedWidth(kSidebarWidth);
    row->addWidget(m_sidebar);
    auto *divider = new QWidget(this);
    divider->setFixedWidth(1);
    Kit::fillBackground(divider, Theme::border());
    row->addWidget(divider);
    m_central = new QWidget(this);
    m_stack = new QStackedLayout(m_central);
    m_stack->setContentsMargins(0, 0, 0, 0);
    // Stretch 1 gives the central area all the width the sidebar and divider leave.
    row->addWidget(m_central, 1);
    // A screen whose wants change asks for a new layout: the sidebar follows.
    m_central->installEventFilter(this);

    // These overlays are children of the view but not in its layout; placeOverlays sets their
    // geometry and stacking.
    m_toast = new ToastOverlay(toasts, this);
    auto *clipCapsule = new Capsule([] { return QColor(0, 0, 0, 204); }, Qt::white, 16, 10, this);
    clipCapsule->bar->setFixedWidth(160);
    // Progress is a fraction; a range of 1000 shows it in steps of a tenth of a percent.
    clipCapsule->bar->setRange(0, 1000);
    m_clipCapsule = clipCapsule;
    auto *busy = new Capsule([] { return Theme::surface(); }, Theme::text(), 12, 12, this);
    busy->bar->setRange(0, 0); // indeterminate
    busy->bar->setFixedWidth(40);
    Kit::setShadow(busy, QColor(0, 0, 0, 84), 8, QPointF(0, 0));
    m_busyCapsule = busy;
    m_dropHighlight = new DropHighlight(this);
    m_clipCapsule->hide();
    m_busyCapsule->hide();
    // All three start hidden; placeOverlays and setDropTargeted decide when they appear.
    m_dropHighlight->hide();

    connect(&store, &ProjectStore::selectionChanged, this, &RootView::refresh);
    connect(&store, &ProjectStore::projectsChanged, this, &RootView::refresh);
    connect(&store, &ProjectStore::mediaChanged, this, &RootView::refresh);
    connect(&store, &ProjectStore::busyMessageChanged, this, &RootView::placeOverlays);
    connect(&clip, &ClipExportState::changed, this, &RootView::placeOverlays);
    connect(&toasts, &ToastCenter::changed, this, &RootView::placeOverlays);
    // Builds the first screen from the selection as it stands.
    refresh();
}

void RootView::followQueue(Pipeline &pipeline)
{
    connect(&pipeline, &Pipeline::queueChanged, this, &RootView::refresh);
    connect(&pipeline, &Pipeline::currentJobChanged, this, [this, &pipeline] {
        // A re-run waited with its file open in the editor: what was typed
        // there is stored before the job reads the transcript (so that a
        // retranscription's backup holds it), then the editor gives way.
        const std::optional<Pipeline::Job> &job = pipeline.current();
        if (job && m_model.editor().mediaID() == job->media)
            m_model.editor().flushPendingRebuild();
        refresh();
    });
    // Run at once, so the screen matches the queue as it is now and not only after its next
    // change.
    refresh();
}

void RootView::refresh()
{
    // The key carries only what decides the screen: no project on Welcome, and a media only on
    // Editor and Processing. Selecting a media while the Project screen shows is therefore no
    // change.
    Key key;
    key.screen = centralScreen(m_store);
    if (key.screen != CentralScreen::Welcome)
        key.project = m_store.selectedProjectID();
    if (key.screen == CentralScreen::Editor || key.screen == CentralScreen::Processing)
        key.media = m_store.selectedMediaID();
    // Store signals fire for many changes that leave the screen as it is; an equal key keeps the
    // current widget and its state.
    if (m_built && key == m_key)
        return;
    // Another file of the same project: the editor screen stays in place.
    if (m_built && m_current && m_key.screen == CentralScreen::Editor && key.screen == CentralScreen::Editor
        && m_key.project == key.project && m_screens.switchEditor
        && m_screens.switchEditor(m_current, *key.project, *key.media)) {
        // switchEditor returned true, so the same widget now shows the new media; only the key
        // moves on.
        m_key = key;
        return;
    }
    // A hidden editor must not keep playing or take the transport keys.
    if (m_built && m_key.screen == CentralScreen::Editor && key.screen != CentralScreen::Editor)
        m_model.editor().player()->pause();
    // Set before any screen is made, so a refresh reached again while the new screen is being
    // built finds the key equal and returns.
    m_key = key;
    m_built = true;

    QWidget *next = nullptr;
    switch (key.screen) {
    case CentralScreen::Welcome:
        next = m_screens.welcome ? m_screens.welcome() : fallbackScreen(QStringLiteral("Palomet"));
        break;
    case CentralScreen::Project:
        // The Project, Editor and Processing cases dereference the key's project (and media)
        // without a check. They rely on centralScreen choosing them only when that selection is
        // present.
        next = m_screens.project ? m_screens.project(*key.project) : fallbackScreen(QString());
        break;
    case CentralScreen::Editor:
        if (m_screens.editor) {
            next = m_screens.editor(*key.project, *key.media);
        } else {
            const auto media = m_store.selectedMedia();
            next = fallbackScreen(media ? media->name : QString());
        }
        break;
    case CentralScreen::Processing:
        next = m_screens.processing ? m_screens.processing(*key.project, *key.media) : fallbackScreen(QString());
        break;
    }
    // The new screen is added and shown before the old one is removed. The old one is deleted from
    // the event loop, not during this call.
    m_stack->addWidget(next);
    m_stack->setCurrentWidget(next);
    if (m_current) {
        m_stack->removeWidget(m_current);
        m_current->deleteLater();
    }
    m_current = next;
    // The new screen may want a different room, and the overlays must be raised above it.
    fitSidebar();
    placeOverlays();
}

void RootView::fitSidebar()
{
    // Only a CentralRoom screen can narrow the sidebar; any other screen gets the full 260 px.
    int width = kSidebarWidth;
    if (const auto *room = dynamic_cast<const CentralRoom *>(m_current)) {
        // Capped at 260, so std::clamp's bounds stay in order even when the sidebar's own minimum
        // is wider.
        const int least = std::min(m_sidebar->minimumSizeHint().width(), kSidebarWidth);
        // The 1 is the divider. For a 900 px view whose room wants 700, 900 - 1 - 700 = 199, kept
        // if least is at most 199; a room that wants less stops at 260.
        width = std::clamp(this->width() - 1 - room->roomWanted(), least, kSidebarWidth);
    }
    // Setting the width only when it differs avoids another layout request when nothing changed.
    if (m_sidebar->maximumWidth() != width)
        m_sidebar->setFixedWidth(width);
}

bool RootView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_central && event->type() == QEvent::LayoutRequest)
        fitSidebar();
    return QWidget::eventFilter(watched, event);
}

QStringList RootView::windowsToOpen(const QString &plOpen)
{
    return plOpen.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

QList<QUrl> RootView::localFiles(const QList<QUrl> &urls)
{
    // A URL is kept only when it names a local file with a non-empty path; the drop's order is
    // kept.
    QList<QUrl> out;
    for (const QUrl &url : urls)
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            out.append(url);
    return out;
}

void RootView::setDropTargeted(bool on)
{
    m_dropTargeted = on;
    m_dropHighlight->setVisible(on);
    placeOverlays();
}

void RootView::dragEnterEvent(QDragEnterEvent *event)
{
    // A drag carrying no local file is left unaccepted, so no drop is offered and no highlight
    // appears.
    if (event->mimeData()->hasUrls() && !localFiles(event->mimeData()->urls()).isEmpty()) {
        event->acceptProposedAction();
        setDropTargeted(true);
    }
}

void RootView::dragMoveEvent(QDragMoveEvent *event)
{
    // Moves are accepted only for a drag whose entry was accepted.
    if (m_dropTargeted)
        event->acceptProposedAction();
}

void RootView::dragLeaveEvent(QDragLeaveEvent *)
{
    setDropTargeted(false);
}

void RootView::dropEvent(QDropEvent *event)
{
    // The highlight goes first, whatever the drop holds.
    setDropTargeted(false);
    if (!event->mimeData()->hasUrls())
        return;
    event->acceptProposedAction();
    // Only the filtered local files reach the model; any other URLs in the drop are left out.
    m_model.enqueueImports(localFiles(event->mimeData()->urls()));
}

void RootView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // After the main window is on screen, so the opened windows stand in front.
    QTimer::singleShot(0, this, [] {
        for (const QString &id : windowsToOpen(qEnvironmentVariable("PL_OPEN")))
            WindowRegistry::shared().open(id);
    });
}

void RootView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new width changes how much room a CentralRoom leaves the sidebar, and the capsules are
    // centred on the width.
    fitSidebar();
    placeOverlays();
}

void RootView::placeOverlays()
{
    // The highlight covers the whole view; only setDropTargeted sets whether it shows.
    m_dropHighlight->setGeometry(rect());
    m_dropHighlight->raise();

    auto *clip = static_cast<Capsule *>(m_clipCapsule);
    clip->setVisible(m_clip.running());
    if (m_clip.running()) {
        Kit::setPlainText(clip->label, m_clip.label());
        // progress() is a fraction: 0.42 becomes 420 on the 0 to 1000 bar.
        clip->bar->setValue(int(m_clip.progress() * 1000));
        const QSize size = clip->sizeHint();
        // The clip capsule's bottom sits at the toast margin. While the toast shows text or
        // progress, it rises to 8 px above the toast's resting place so the two do not overlap.
        int bottom = height() - ToastOverlay::bottomMargin;
        if (m_toast->progress() > 0 || !m_toast->shownText().isEmpty())
            bottom = m_toast->restingGeometry().top() - 8;
        clip->setGeometry((width() - size.width()) / 2, bottom - size.height(), size.width(), size.height());
        clip->raise();
    }

    auto *busy = static_cast<Capsule *>(m_busyCapsule);
    const std::optional<QString> message = m_store.busyMessage();
    busy->setVisible(message.has_value());
    if (message) {
        Kit::setPlainText(busy->label, *message);
        const QSize size = busy->sizeHint();
        // The busy capsule is centred at the top, 12 px down.
        busy->setGeometry((width() - size.width()) / 2, 12, size.width(), size.height());
        busy->raise();
    }
    // Raised last, so the toast stays above both capsules and the highlight.
    m_toast->raise();
}
