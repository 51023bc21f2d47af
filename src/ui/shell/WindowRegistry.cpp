#include "ui/shell/WindowRegistry.h"

#include "base/L.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QShortcut>
#include <QMenuBar>
#include <QScreen>
#include <QVBoxLayout>

namespace {

QWidget *placeholder(const QString &id)
{
    auto *label = new QLabel(WindowRegistry::title(id));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumSize(420, 240);
    return label;
}

// A window kept above its owner that still looks and acts as a window:
// title, close, minimise and maximise buttons, and no modality.
constexpr Qt::WindowFlags kOwnedWindowFlags = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                                              | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;

// Room left around a window for the desktop's title bar and borders.
constexpr int kFrameAllowance = 40;

// Whether the window lies whole on the screen that holds the main window.
bool liesOnScreen(QWidget *w, QWidget *main)
{
    QScreen *screen = main ? main->screen() : QGuiApplication::primaryScreen();
    return screen && screen->availableGeometry().contains(w->geometry());
}

// Centres a window on the screen that holds the main window, made small
// enough to lie on it whole (its minimum size too, on a small screen).
void placeOnScreen(QWidget *w, QWidget *main)
{
    QScreen *screen = main ? main->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize size = WindowRegistry::fittedSize(w->size(), area);
    w->setMinimumSize(w->minimumSize().boundedTo(size));
    w->resize(size);
    // Centred with its frame: the title bar above the content is counted.
    const int x = area.left() + std::max(0, (area.width() - size.width()) / 2);
    const int y = area.top() + std::max(0, (area.height() - size.height() - kFrameAllowance) / 2);
    w->move(x, y);
}

} // namespace

QSize WindowRegistry::fittedSize(const QSize &wanted, const QRect &available)
{
    const QSize room(available.width() - kFrameAllowance / 2, available.height() - kFrameAllowance);
    return wanted.boundedTo(room);
}

WindowRegistry &WindowRegistry::shared()
{
    static WindowRegistry *instance = new WindowRegistry(qApp);
    return *instance;
}

WindowRegistry::WindowRegistry(QObject *parent)
    : QObject(parent)
{
}

WindowRegistry::~WindowRegistry()
{
    for (const auto &w : std::as_const(m_windows))
        delete w.data();
}

QStringList WindowRegistry::identifiers()
{
    return {QStringLiteral("main"), QStringLiteral("prefs"), QStringLiteral("projects"),
            QStringLiteral("about"), QStringLiteral("help")};
}

bool WindowRegistry::isKnown(const QString &id)
{
    return identifiers().contains(id);
}

QString WindowRegistry::title(const QString &id)
{
    if (id == QLatin1String("prefs"))
        return L::tr(QStringLiteral("Préférences"), QStringLiteral("Preferences"));
    if (id == QLatin1String("projects"))
        return L::tr(QStringLiteral("Gestion des projets"), QStringLiteral("Manage Projects"));
    if (id == QLatin1String("about"))
        return L::tr(QStringLiteral("À propos de Palomet"), QStringLiteral("About Palomet"));
    if (id == QLatin1String("help"))
        return L::tr(QStringLiteral("Aide de Palomet"), QStringLiteral("Palomet Help"));
    return QStringLiteral("Palomet");
}

void WindowRegistry::setContentFactory(const QString &id, ContentFactory factory)
{
    m_factories.insert(id, std::move(factory));
}

void WindowRegistry::setMenuFactory(MenuFactory factory)
{
    m_menuFactory = std::move(factory);
}

QWidget *WindowRegistry::window(const QString &id) const
{
    return m_windows.value(id).data();
}

QWidget *WindowRegistry::open(const QString &id)
{
    if (!isKnown(id))
        return nullptr;
    QWidget *w = window(id);
    if (!w)
        w = build(id);
    else if (id != QLatin1String("main") && !w->isVisible() && !liesOnScreen(w, window(QStringLiteral("main"))))
        placeOnScreen(w, window(QStringLiteral("main"))); // where the user left it, when it is still on screen
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

QWidget *WindowRegistry::build(const QString &id)
{
    QWidget *w = nullptr;
    if (id == QLatin1String("main")) {
        auto *main = new QMainWindow;
        main->setObjectName(QStringLiteral("main"));
        w = main;
    } else {
        // The project manager stays above the main window, as its tool. The
        // window system keeps a window above another only when told whose it
        // is (X11's WM_TRANSIENT_FOR), and Qt says so for dialog-type windows
        // alone: a modeless one, with the buttons of a window of its own.
        const bool owned = id == QLatin1String("projects");
        QWidget *owner = owned ? window(QStringLiteral("main")) : nullptr;
        w = new QWidget(owner, owned && owner ? kOwnedWindowFlags : Qt::WindowFlags(Qt::Window));
        w->setObjectName(id);
        new QVBoxLayout(w);
        w->layout()->setContentsMargins(0, 0, 0, 0);
        // Escape closes a secondary window, as it does a dialog (a window
        // shortcut: not while one of its own dialogs is in front).
        new QShortcut(QKeySequence(Qt::Key_Escape), w, w, &QWidget::close);
    }
    w->setWindowTitle(title(id));
    m_windows.insert(id, w);
    fillContent(id, w);

    if (id == QLatin1String("main")) {
        w->setMinimumSize(1100, 680);
        w->resize(1440, 900);
        placeOnScreen(w, nullptr); // 1440 × 900 where the screen has room for it
    } else {
        if (id == QLatin1String("projects"))
            w->resize(900, 560);
        else if (id == QLatin1String("help"))
            w->resize(1100, 800);
        else
            w->adjustSize(); // sized to its content
        placeOnScreen(w, window(QStringLiteral("main")));
    }
    return w;
}

void WindowRegistry::fillContent(const QString &id, QWidget *w)
{
    const ContentFactory factory = m_factories.value(id);
    QWidget *content = factory ? factory() : placeholder(id);
    if (auto *main = qobject_cast<QMainWindow *>(w)) {
        delete main->takeCentralWidget();
        main->setCentralWidget(content);
        if (m_menuFactory) {
            main->menuBar()->clear();
            m_menuFactory(main);
        }
    } else {
        while (QLayoutItem *item = w->layout()->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        w->layout()->addWidget(content);
    }
}

void WindowRegistry::rebuildAll()
{
    for (auto it = m_windows.begin(); it != m_windows.end(); ++it) {
        if (!it.value())
            continue;
        it.value()->setWindowTitle(title(it.key()));
        fillContent(it.key(), it.value());
    }
}
