#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>

class QMainWindow;

// The five single-instance windows, created lazily and shown or raised by
// identifier: "main", "prefs", "projects", "about", "help". Each window's
// content is built by a factory and built anew when the interface language
// changes (view state inside does not survive that, by design).
class WindowRegistry : public QObject
{
    Q_OBJECT
public:
    using ContentFactory = std::function<QWidget *()>;
    using MenuFactory = std::function<void(QMainWindow *)>;

    static WindowRegistry &shared();
    explicit WindowRegistry(QObject *parent = nullptr);
    ~WindowRegistry() override;

    // A window's size made to lie whole in a screen's available area, with
    // room for the desktop's title bar and borders.
    static QSize fittedSize(const QSize &wanted, const QRect &available);

    static QStringList identifiers();
    static bool isKnown(const QString &id);
    // The window title in the interface language ("Palomet" for "main").
    static QString title(const QString &id);

    void setContentFactory(const QString &id, ContentFactory factory);
    void setMenuFactory(MenuFactory factory);

    // Shows and raises the window, building it on first use. Unknown ids do nothing.
    QWidget *open(const QString &id);
    // The window if it was ever built (it may be hidden).
    QWidget *window(const QString &id) const;
    // Rebuilds every built window's content, titles and the menu bar.
    void rebuildAll();

private:
    QWidget *build(const QString &id);
    void fillContent(const QString &id, QWidget *window);

    QHash<QString, QPointer<QWidget>> m_windows;
    QHash<QString, ContentFactory> m_factories;
    MenuFactory m_menuFactory;
};
