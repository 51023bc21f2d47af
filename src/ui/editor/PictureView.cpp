/*
 * Puts together the editor's picture, a notice label and a control bar, and can take the picture
 * to full screen. resizeEvent stacks three children by hand: the PlayerSurface filling the widget,
 * the notice centred above the bar, and the bar along the bottom, raised over the surface. Buttons
 * and sliders call the PlayerController, and the player's signals call the refresh methods, which
 * set the controls back from the player's state. Full screen reparents the widget to a top-level
 * window, and leaving it puts the widget back in its parent's layout. PictureSlider and
 * PictureButton are small self-painted controls for the dark bar.
 */
#include "ui/editor/PictureView.h"

#include "base/L.h"
#include "editor/PlayerController.h"
#include "ui/editor/PlayerSurface.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Theme.h"
#include "ui/kit/WheelGuard.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace {

// Height of the control bar at the bottom. placeProblem keeps the notice clear of it.
constexpr int barHeight = 30;
// Diameter of a slider's handle. Half of it is kept free at each end, so the handle never leaves
// the widget.
constexpr int sliderHandle = 10;
const QColor barFill(0, 0, 0, 150);
const QColor controlColor(255, 255, 255, 235);
const QColor problemFill(0, 0, 0, 215);
constexpr int problemPadding = 10;

} // namespace

// --- Slider ---------------------------------------------------------------------

PictureSlider::PictureSlider(QWidget *parent) : QAbstractSlider(parent)
{
    setOrientation(Qt::Horizontal);
    // The slider never takes focus from a click.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize PictureSlider::sizeHint() const
{
    return {60, 18};
}

int PictureSlider::valueAt(qreal x) const
{
    // The track runs from half a handle in on the left to half a handle in on the right, so span
    // is the width less one handle. For width 60 and range 0–1000, x = 30 gives position 25 of 50,
    // which is value 500.
    const int span = std::max(width() - sliderHandle, 1);
    return QStyle::sliderValueFromPosition(minimum(), maximum(), int(std::lround(x - sliderHandle / 2.0)), span);
}

void PictureSlider::mousePressEvent(QMouseEvent *event)
{
    // Only left presses on a non-empty range are taken; other presses are ignored and go on to the
    // parent.
    if (event->button() != Qt::LeftButton || maximum() <= minimum()) {
        event->ignore();
        return;
    }
    // The slider is marked down first, so setSliderPosition emits sliderMoved and the position
    // stays the user's until release.
    setSliderDown(true);
    setSliderPosition(valueAt(event->position().x()));
    event->accept();
}

void PictureSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (!isSliderDown()) {
        event->ignore();
        return;
    }
    setSliderPosition(valueAt(event->position().x()));
    event->accept();
}

void PictureSlider::mouseReleaseEvent(QMouseEvent *event)
{
    if (!isSliderDown()) {
        event->ignore();
        return;
    }
    setSliderPosition(valueAt(event->position().x()));
    // The final position is set before release, so sliderReleased sees the last value.
    setSliderDown(false);
    event->accept();
}

void PictureSlider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal mid = height() / 2.0;
    const qreal left = sliderHandle / 2.0;
    const qreal right = width() - sliderHandle / 2.0;
    // share is the filled fraction of the range. An empty range draws the handle at the left end.
    const qreal share = maximum() > minimum() ? qreal(sliderPosition() - minimum()) / (maximum() - minimum()) : 0;
    const qreal at = left + share * (right - left);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 80));
    painter.drawRoundedRect(QRectF(left, mid - 2, right - left, 4), 2, 2);
    painter.setBrush(controlColor);
    // The filled part, up to the handle, is drawn over the faint full-length track.
    painter.drawRoundedRect(QRectF(left, mid - 2, at - left, 4), 2, 2);
    painter.drawEllipse(QPointF(at, mid), sliderHandle / 2.0, sliderHandle / 2.0);
}

// --- Button ---------------------------------------------------------------------

PictureButton::PictureButton(const QString &symbol, const QString &text, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol)
{
    setText(text);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void PictureButton::setSymbol(const QString &symbol)
{
    // An unchanged symbol skips the repaint; the refresh methods call this on player signals.
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

QSize PictureButton::sizeHint() const
{
    return {26, 24};
}

void PictureButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // WA_Hover gives repaints on entering and leaving, so hovering shows a faint backing, which is
    // stronger while pressed.
    if (underMouse() || isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, isDown() ? 70 : 40));
        painter.drawRoundedRect(QRectF(rect()), 5, 5);
    }
    // A symbol takes precedence. The text is drawn only when the symbol is empty, as for the
    // one-frame step buttons.
    if (!m_symbol.isEmpty()) {
        Icons::paint(painter, QRectF(rect()), m_symbol, 15, controlColor);
        return;
    }
    painter.setPen(controlColor);
    painter.setFont(Font::lato(11, QFont::Bold));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// --- Picture --------------------------------------------------------------------

PictureView::PictureView(PlayerController *player, QWidget *parent)
    : QWidget(parent), m_player(player), m_surface(new PlayerSurface(player, this))
{
    // Opaque painting is allowed because the surface is always sized to the whole widget in
    // resizeEvent.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);

    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("proxyProblem"));
    m_problem->setTextFormat(Qt::PlainText); // the message names a folder
    m_problem->setWordWrap(true);
    m_problem->setAlignment(Qt::AlignCenter);
    m_problem->setFont(Font::lato(12));
    m_problem->setMargin(problemPadding);
    // Light words on a dark backing: readable over any picture.
    m_problem->setAutoFillBackground(true);
    QPalette words = m_problem->palette();
    words.setColor(QPalette::WindowText, controlColor);
    words.setColor(QPalette::Window, problemFill);
    m_problem->setPalette(words);
    // The notice stays hidden until refreshProblem finds one.
    m_problem->hide();

    m_bar = new QWidget(this);
    m_bar->setAutoFillBackground(true);
    QPalette bar = m_bar->palette();
    bar.setColor(QPalette::Window, barFill);
    m_bar->setPalette(bar);
    auto *row = new QHBoxLayout(m_bar);
    row->setContentsMargins(6, 3, 8, 3);
    row->setSpacing(4);
    m_play = new PictureButton(QStringLiteral("play.fill"), QString(), m_bar);
    m_previous = new PictureButton(QString(), QStringLiteral("\u22121"), m_bar);
    m_next = new PictureButton(QString(), QStringLiteral("+1"), m_bar);
    m_position = new PictureSlider(m_bar);
    m_mute = new PictureButton(QStringLiteral("speaker.wave.2.fill"), QString(), m_bar);
    m_volume = new PictureSlider(m_bar);
    // The slider works in percent, mapped to and from the player's volume with a factor of 100.
    m_volume->setRange(0, 100);
    m_volume->setFixedWidth(56);
    // A picker: the wheel moves it only once a click has chosen it.
    m_volume->setFocusPolicy(Qt::ClickFocus);
    WheelGuard::install(m_volume);
    m_fullScreen = new PictureButton(QStringLiteral("arrow.up.left.and.arrow.down.right"), QString(), m_bar);
    row->addWidget(m_play);
    row->addWidget(m_previous);
    row->addWidget(m_next);
    row->addSpacing(4);
    row->addWidget(m_position, 1);
    row->addSpacing(4);
    row->addWidget(m_mute);
    row->addWidget(m_volume);
    row->addWidget(m_fullScreen);

    connect(m_play, &QAbstractButton::clicked, this, [this] {
        if (m_player)
            m_player->togglePlay();
    });
    connect(m_previous, &QAbstractButton::clicked, this, [this] {
        if (m_player)
            m_player->step(-1, m_fps);
    });
    connect(m_next, &QAbstractButton::clicked, this, [this] {
        if (m_player)
            m_player->step(+1, m_fps);
    });
    // Seeks while dragged; the exact frame once the handle is let go.
    connect(m_position, &QAbstractSlider::sliderMoved, this, [this](int ms) {
        if (m_player)
            m_player->seek(ms / 1000.0, false);
    });
    connect(m_position, &QAbstractSlider::sliderReleased, this, [this] {
        if (m_player)
            m_player->seek(m_position->value() / 1000.0, true);
    });
    connect(m_mute, &QAbstractButton::clicked, this, [this] {
        if (!m_player)
            return;
        // Muting remembers the current volume. Unmuting restores it, or full volume (1) when
        // nothing above zero was remembered.
        if (m_player->volume() > 0) {
            m_unmutedVolume = m_player->volume();
            m_player->setVolume(0);
        } else {
            m_player->setVolume(m_unmutedVolume > 0 ? m_unmutedVolume : 1);
        }
    });
    // Whatever moved it (the mouse, the wheel, a key), the slider is the volume.
    connect(m_volume, &QAbstractSlider::valueChanged, this, [this](int percent) {
        if (m_player)
            m_player->setVolume(percent / 100.0f);
    });
    connect(m_fullScreen, &QAbstractButton::clicked, this, [this] { setFullScreenShown(!isFullScreenShown()); });

    if (m_player) {
        connect(m_player, &PlayerController::timeChanged, this, &PictureView::refreshPosition);
        connect(m_player, &PlayerController::rateChanged, this, &PictureView::refreshPlay);
        connect(m_player, &PlayerController::durationChanged, this, &PictureView::refreshRange);
        connect(m_player, &PlayerController::volumeChanged, this, &PictureView::refreshVolume);
        connect(m_player, &PlayerController::problemChanged, this, &PictureView::refreshProblem);
    }
    // The controls take the player's current state now instead of waiting for its first signals.
    // With no player they show the play symbol and full volume.
    refreshProblem();
    refreshRange();
    refreshPlay();
    refreshVolume();
    refreshTexts();
}

void PictureView::setMediaDuration(double seconds)
{
    // NaN, infinity, zero and negative values all become 0.
    m_mediaDuration = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
    refreshRange();
}

void PictureView::refreshRange()
{
    // The player's duration is used once it is positive; until then the one from setMediaDuration
    // is used. For example, 12.5 s gives a range of 0–12500 ms.
    const double known = m_player && m_player->duration() > 0 ? m_player->duration() : m_mediaDuration;
    m_position->setRange(0, int(std::lround(known * 1000)));
    // Changing the range can clamp the value, so the position is read from the player again.
    refreshPosition();
}

void PictureView::refreshPosition()
{
    // The handle is the user's while it is held.
    if (!m_player || m_position->isSliderDown())
        return;
    m_position->setValue(int(std::lround(m_player->time() * 1000)));
}

void PictureView::refreshPlay()
{
    // Any non-zero rate counts as playing, so the button offers pause.
    const bool playing = m_player && m_player->rate() != 0;
    m_play->setSymbol(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"));
    m_play->setToolTip(playing ? L::tr(QStringLiteral("Pause (Espace)"), QStringLiteral("Pause (Space)"))
                               : L::tr(QStringLiteral("Lecture (Espace)"), QStringLiteral("Play (Space)")));
}

void PictureView::refreshVolume()
{
    const float volume = m_player ? m_player->volume() : 1.0f;
    if (!m_volume->isSliderDown()) {
        const QSignalBlocker quiet(m_volume); // the volume itself, not a choice to hand back
        m_volume->setValue(int(std::lround(volume * 100)));
    }
    // Zero volume shows the muted symbol and offers Unmute.
    const bool silent = volume <= 0;
    m_mute->setSymbol(silent ? QStringLiteral("speaker.slash.fill") : QStringLiteral("speaker.wave.2.fill"));
    m_mute->setToolTip(silent ? L::tr(QStringLiteral("Rétablir le son"), QStringLiteral("Unmute"))
                              : L::tr(QStringLiteral("Couper le son"), QStringLiteral("Mute")));
}

void PictureView::refreshTexts()
{
    m_previous->setToolTip(L::tr(QStringLiteral("Image précédente (←)"), QStringLiteral("Previous frame (←)")));
    m_next->setToolTip(L::tr(QStringLiteral("Image suivante (→)"), QStringLiteral("Next frame (→)")));
    m_position->setToolTip(L::tr(QStringLiteral("Position : faire glisser pour parcourir le média"),
                                 QStringLiteral("Position: drag to move through the media")));
    m_volume->setToolTip(L::tr(QStringLiteral("Volume"), QStringLiteral("Volume")));
    // The symbol and the tooltip depend on the mode, so setFullScreenShown calls this after each
    // switch.
    m_fullScreen->setSymbol(isFullScreenShown() ? QStringLiteral("arrow.down.right.and.arrow.up.left")
                                                : QStringLiteral("arrow.up.left.and.arrow.down.right"));
    m_fullScreen->setToolTip(isFullScreenShown()
                                 ? L::tr(QStringLiteral("Quitter le plein écran (Échap)"),
                                         QStringLiteral("Exit full screen (Esc)"))
                                 : L::tr(QStringLiteral("Plein écran"), QStringLiteral("Full screen")));
}

void PictureView::refreshProblem()
{
    const QString text = m_player ? m_player->notice() : QString();
    m_problem->setText(text);
    // The label shows only when the player has a notice; an empty notice hides it.
    m_problem->setVisible(!text.isEmpty());
    placeProblem();
    // Raised so it stays above the surface.
    m_problem->raise();
}

void PictureView::placeProblem()
{
    // As tall as its words, centred on the picture above the control bar.
    const QRect area = rect().adjusted(12, 8, -12, -barHeight - 8);
    // The area is the widget less 12px at the sides, 8px at the top, and the bar plus 8px at the
    // bottom. For 400×300 it is 376×254 at (12, 8). A notice 60px tall is placed at y = 8 + (254 −
    // 60)/2 = 105. A taller notice is cut to the area's height, and a negative height becomes 0.
    const int height = std::min(m_problem->heightForWidth(area.width()), area.height());
    m_problem->setGeometry(area.x(), area.y() + (area.height() - height) / 2, area.width(), std::max(height, 0));
}

void PictureView::setFullScreenShown(bool on)
{
    // Asking for the mode already shown does nothing.
    if (on == isFullScreenShown())
        return;
    if (on) {
        QWidget *home = parentWidget();
        // Without a parent there is nowhere to return to, so full screen is not entered.
        if (!home)
            return;
        m_home = home;
        // The panel going away takes the picture with it, even from full screen.
        connect(home, &QObject::destroyed, this, &QObject::deleteLater);
        // The widget becomes its own top-level window, and m_home remembers where it goes back.
        setParent(nullptr, Qt::Window);
        setWindowTitle(QStringLiteral("Palomet"));
        showFullScreen();
        activateWindow();
        // Focus goes to the window, so Escape and the transport keys reach keyPressEvent.
        setFocus(Qt::OtherFocusReason);
    } else {
        QWidget *home = m_home;
        m_home = nullptr;
        // The destroyed link is dropped, because once docked the picture goes with its parent as
        // an ordinary child.
        disconnect(home, &QObject::destroyed, this, &QObject::deleteLater);
        // The widget is hidden while reparented and shown again once it is back in place.
        hide();
        setParent(home);
        if (auto *layout = qobject_cast<QBoxLayout *>(home->layout())) {
            // The widget is appended at the end of the parent's box layout. With any other kind of
            // layout, it is only reparented.
            layout->addWidget(this);
            layout->activate();
        }
        show();
        // Focus returns to the window that holds the parent.
        home->window()->activateWindow();
    }
    refreshTexts();
}

void PictureView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The surface fills the widget, and the bar is set along the bottom and raised over it.
    m_surface->setGeometry(rect());
    placeProblem();
    m_bar->setGeometry(0, height() - barHeight, width(), barHeight);
    m_bar->raise();
}

void PictureView::keyPressEvent(QKeyEvent *event)
{
    if (isFullScreenShown()) {
        // Only in full screen does plain Escape return to the panel, and are other keys offered to
        // m_transportKeys, which returns true when it used the key. When docked, keys take the
        // usual path.
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            setFullScreenShown(false);
            event->accept();
            return;
        }
        if (m_transportKeys && m_transportKeys(*event)) {
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void PictureView::closeEvent(QCloseEvent *event)
{
    // Closing the full-screen window (the window manager's close) returns the picture.
    if (isFullScreenShown()) {
        // The close is ignored, so the widget is not closed; leaving full screen takes its place.
        event->ignore();
        setFullScreenShown(false);
        return;
    }
    QWidget::closeEvent(event);
}
