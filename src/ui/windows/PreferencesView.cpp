#include "ui/windows/PreferencesView.h"

#include "base/L.h"
#include "base/Settings.h"
#include "ui/kit/ScreenFit.h"
#include "ui/windows/SegmentedPicker.h"

#include <QEvent>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Room kept below a window for the desktop's border while its frame is not
// known yet; the rest of the frame allowance is its title bar.
constexpr int kBorderAllowance = 8;

// The panes' view: as tall as the pane it shows where the screen has room,
// and scrolling where it has not (a 1080-line screen at twice the scale
// offers 540 points), so that nothing is ever squeezed.
class PaneView : public QScrollArea
{
public:
    explicit PaneView(QWidget *parent) : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
    }
    QSize sizeHint() const override { return widget() ? widget()->sizeHint() : QScrollArea::sizeHint(); }
    QSize minimumSizeHint() const override { return QSize(0, 120); }
    bool hasHeightForWidth() const override { return widget() && widget()->hasHeightForWidth(); }
    int heightForWidth(int width) const override { return widget() ? widget()->heightForWidth(width) : -1; }

protected:
    bool event(QEvent *event) override
    {
        // The pane asks for another height (an error line, a download): the
        // window is told, and grows for it where the screen has room.
        if (event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::event(event);
    }
};

} // namespace

PreferencesView::PreferencesView(Settings &settings, PaneFactory general, PaneFactory models, QWidget *parent)
    : Surface(Theme::surface, parent), m_settings(settings), m_makeGeneral(std::move(general)),
      m_makeModels(std::move(models))
{
    setFixedWidth(640);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 20, 0, 0);
    m_layout->setSpacing(0);
    m_tabs = new SegmentedPicker({{L::tr(QStringLiteral("Général"), QStringLiteral("General")), qint64(0)},
                                  {L::tr(QStringLiteral("Modèles de transcription"), QStringLiteral("Transcription models")),
                                   qint64(1)}});
    m_tabs->setFixedWidth(420);
    m_tabs->setAccessibleName(L::tr(QStringLiteral("Onglet"), QStringLiteral("Tab")));
    m_layout->addWidget(m_tabs, 0, Qt::AlignHCenter);
    auto *view = new PaneView(this);
    auto *panes = new QWidget;
    panes->setAutoFillBackground(false);
    m_panes = new QVBoxLayout(panes);
    m_panes->setContentsMargins(0, 0, 0, 0);
    m_panes->setSpacing(0);
    view->setWidget(panes);
    panes->setAutoFillBackground(false);
    m_layout->addWidget(view, 1);
    const qint64 tab = m_settings.prefsTab();
    m_tabs->setValue(tab); // a value of neither tab selects no segment
    connect(m_tabs, &SegmentedPicker::activated, this, [this](const QVariant &value) {
        m_settings.setValue(QStringLiteral("prefsTab"), value.toLongLong());
        showTab(value.toLongLong());
    });
    showTab(tab);
    // Asked for elsewhere (the sidebar's way to the models) while open.
    connect(&m_settings, &Settings::changed, this, [this](const QString &key) {
        const qint64 wanted = m_settings.prefsTab();
        if (key == QLatin1String("prefsTab") && m_tabs->value() != QVariant(wanted)) {
            m_tabs->setValue(wanted);
            showTab(wanted);
        }
    });
}

bool PreferencesView::showsModels() const
{
    return m_models && !m_models->isHidden();
}

void PreferencesView::showTab(qint64 tab)
{
    QWidget *&pane = tab == 0 ? m_general : m_models;
    QWidget *other = tab == 0 ? m_models : m_general;
    if (!pane) {
        pane = tab == 0 ? m_makeGeneral() : m_makeModels();
        m_panes->addWidget(pane);
    }
    if (other)
        other->hide();
    pane->show();
    // The window is sized to its content, which changed.
    if (QWidget *w = window(); w != this && w->isVisible())
        w->adjustSize();
}

bool PreferencesView::event(QEvent *event)
{
    const bool handled = Surface::event(event);
    // The layout has been brought up to date by now.
    if (event->type() == QEvent::LayoutRequest)
        fitWindow();
    return handled;
}

void PreferencesView::fitWindow()
{
    QWidget *w = window();
    if (w == this || !w->isVisible())
        return;
    const QScreen *screen = w->screen();
    // The desktop's frame: its title bar above, its border below. Until the
    // window system has told it, room is kept for both, so that the window
    // does not first open with its border past the screen's foot.
    const QRect inner = w->geometry();
    const QRect frame = w->frameGeometry();
    const bool framed = frame != inner;
    const int above = framed ? inner.top() - frame.top() : ScreenFit::kFrameAllowance - kBorderAllowance;
    const int below = framed ? frame.bottom() - inner.bottom() : kBorderAllowance;
    // Wrapped texts make the height depend on the width.
    int wanted = w->hasHeightForWidth() ? w->heightForWidth(w->width()) : w->sizeHint().height();
    if (screen)
        wanted = std::min(wanted, screen->availableGeometry().height() - std::max(above + below,
                                                                                  ScreenFit::kFrameAllowance));
    QRect target = w->geometry();
    target.setHeight(std::max(wanted, w->minimumHeight()));
    // Grown downwards past the screen's foot: raised so that it lies whole
    // on it, frame included.
    if (screen) {
        const QRect area = screen->availableGeometry();
        const int bottom = target.bottom() + below;
        if (bottom > area.bottom())
            target.moveTop(std::max(area.top() + above, target.top() - (bottom - area.bottom())));
    }
    // One request for size and place, so that the window system never holds
    // the grown window at its old place, past the screen's foot.
    if (target != w->geometry())
        w->setGeometry(target);
}
