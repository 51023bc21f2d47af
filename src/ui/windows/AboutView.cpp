/*
 * Builds the About window's content: icon, name, version with a beta badge, author, an optional
 * donation button, and a credits list, all in a scrolling page with the licence button below it,
 * outside the scroll. Two scroll-area subclasses set the sizing. The credits ask for 230 px but
 * may shrink to 90, and the page asks for its content's full size, so it scrolls only when the
 * window is shorter than that. showLicences opens the licence folder, or shows its path when no
 * file manager opens it. creditsList turns each credit into a linked name, its use and its
 * licence.
 */
#include "ui/windows/AboutView.h"

#include "base/L.h"
#include "ui/kit/Badge.h"
#include "ui/kit/KitButton.h"
#include "ui/shell/TextLabel.h"
#include "ui/windows/AppIcon.h"
#include "ui/windows/BuildInfo.h"
#include "ui/windows/Credits.h"
#include "ui/windows/Desktop.h"
#include "ui/windows/ResourceFolders.h"

#include <QDir>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The icon, drawn at the screen's pixel ratio.
class IconView : public QWidget
{
public:
    explicit IconView(int size) { setFixedSize(size, size); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The icon is painted over the widget's whole fixed square.
        AppIcon::paint(p, rect());
    }
};

constexpr int kCreditsHeight = 230;
// What the credits keep on a short screen before the page itself scrolls.
constexpr int kCreditsMinimum = 90;

// The credits list: 230 high, less on a screen too short for the window.
class CreditsArea : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;
    // Width comes from the base class. Only the height is set, so layouts prefer 230 px and may go
    // down to 90.
    QSize sizeHint() const override { return QSize(QScrollArea::sizeHint().width(), kCreditsHeight); }
    QSize minimumSizeHint() const override { return QSize(QScrollArea::minimumSizeHint().width(), kCreditsMinimum); }
};

// The page above the licence button: as tall as its content, and scrolled
// where the screen is shorter still, so that the parts never lie over one
// another and the button stays in sight.
class PageArea : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;
    // The content's own size hint replaces the scroll area's default, so at normal size the page
    // asks for its full height and shows no scrollbar.
    QSize sizeHint() const override { return widget() ? widget()->sizeHint() : QScrollArea::sizeHint(); }
    // The credits shrink first; the page scrolls only where the window
    // is made smaller still.
    QSize minimumSizeHint() const override
    {
        return widget() ? widget()->minimumSizeHint() : QScrollArea::minimumSizeHint();
    }
};

} // namespace

QString AboutView::version()
{
    return BuildInfo::version(QStringLiteral("0.2"));
}

AboutView::AboutView(QWidget *parent) : Surface(Theme::surface, parent)
{
    // Horizontal scrolling is off in both areas, so every label wraps within this width.
    setFixedWidth(520);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *pageArea = new PageArea;
    pageArea->setObjectName(QStringLiteral("page"));
    pageArea->setFrameShape(QFrame::NoFrame);
    pageArea->setWidgetResizable(true);
    pageArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With the viewport unfilled, the surface colour shows through the scroll area.
    pageArea->viewport()->setAutoFillBackground(false);
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(28, 28, 28, 14);
    v->setSpacing(14);
    v->addWidget(new IconView(96), 0, Qt::AlignHCenter);
    v->addWidget(new TextLabel(QStringLiteral("Palomet"), Font::lato(26, QFont::Black), Theme::text), 0, Qt::AlignHCenter);

    auto *versionRow = new QHBoxLayout;
    versionRow->setSpacing(8);
    m_version = new TextLabel(QStringLiteral("Version ") + version(), Font::lato(14), Theme::text2);
    versionRow->addWidget(m_version);
    m_badge = new Badge(L::tr(QStringLiteral("BÊTA"), QStringLiteral("BETA")), Theme::orange);
    versionRow->addWidget(m_badge);
    v->addLayout(versionRow);
    // The version text and badge are centred as one row.
    v->setAlignment(versionRow, Qt::AlignHCenter);

    v->addWidget(new TextLabel(L::tr(QStringLiteral("Version bêta : merci de signaler tout problème."),
                                     QStringLiteral("Beta version: please report any problem.")),
                               Font::lato(12), Theme::muted),
                 0, Qt::AlignHCenter);
    v->addWidget(new TextLabel(BuildInfo::author(), Font::lato(14, QFont::Bold), Theme::text), 0, Qt::AlignHCenter);
    // The button appears only when a donation URL is set, and the lambda keeps its own copy of the
    // URL.
    if (const QString donation = BuildInfo::donationUrl(); !donation.isEmpty()) {
        auto *give = new KitButton(ButtonStyle::Primary, L::tr(QStringLiteral("Soutenir Palomet"), QStringLiteral("Support Palomet")),
                                   QString());
        give->setGradient(true);
        give->setObjectName(QStringLiteral("donate"));
        connect(give, &KitButton::clicked, this, [donation] { Desktop::openUrl(donation); });
        v->addWidget(give, 0, Qt::AlignHCenter);
    }
    v->addWidget(new Divider);
    v->addWidget(new TextLabel(L::tr(QStringLiteral("Crédits et licences"), QStringLiteral("Credits and licences")),
                               Font::lato(13, QFont::Bold), Theme::text2));

    m_credits = new CreditsArea;
    m_credits->setFrameShape(QFrame::NoFrame);
    m_credits->setWidgetResizable(true);
    m_credits->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The always-present scrollbar keeps the list's wrapping width the same whether or not it
    // overflows. The maximum caps the credits at 230 px even when more room is free.
    m_credits->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_credits->setMaximumHeight(kCreditsHeight);
    m_credits->viewport()->setAutoFillBackground(false);
    QWidget *list = creditsList();
    m_credits->setWidget(list);
    list->setAutoFillBackground(false);
    v->addWidget(m_credits);
    pageArea->setWidget(page);
    page->setAutoFillBackground(false); // setWidget() turns it on
    // Stretch 1 gives the page any extra height, which keeps the licence button at the bottom.
    outer->addWidget(pageArea, 1);

    auto *bottom = new QVBoxLayout;
    bottom->setContentsMargins(28, 0, 28, 28);
    outer->addLayout(bottom);
    m_licences = new KitButton(ButtonStyle::Ghost, L::tr(QStringLiteral("Afficher les textes des licences"),
                                                         QStringLiteral("Show licence texts")));
    m_licences->setObjectName(QStringLiteral("licences"));
    connect(m_licences, &KitButton::clicked, this, &AboutView::showLicences);
    bottom->addWidget(m_licences, 0, Qt::AlignHCenter);
}

void AboutView::showLicences()
{
    const QString folder = ResourceFolders::licensesDir();
    // openFolder reports success, and on success nothing more is shown.
    if (Desktop::openFolder(folder))
        return;
    // No file manager to show it: the path, to be copied or typed.
    auto *box = new QMessageBox(QMessageBox::Information,
                                L::tr(QStringLiteral("Textes des licences"), QStringLiteral("Licence texts")),
                                L::tr(QStringLiteral("Aucun gestionnaire de fichiers n'a pu ouvrir le dossier. Les "
                                                     "textes des licences se trouvent dans :"),
                                      QStringLiteral("No file manager could open the folder. The licence texts are "
                                                     "in:")),
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("licenceFolder"));
    // Plain text with mouse selection lets the path be copied as shown. Delete-on-close with the
    // non-blocking open() makes the box free itself when dismissed.
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(QDir::toNativeSeparators(folder));
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

QWidget *AboutView::creditsList()
{
    auto *list = new QWidget;
    auto *v = new QVBoxLayout(list);
    // The 8 px right margin keeps text clear of the always-on scrollbar.
    v->setContentsMargins(0, 0, 8, 0);
    v->setSpacing(10);
    for (const Credit &credit : Credits::list()) {
        auto *entry = new QVBoxLayout;
        entry->setSpacing(2);
        // Name and URL are escaped before going into the anchor, so characters such as & or <
        // cannot break the markup.
        auto *name = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>")
                                    .arg(credit.url.toHtmlEscaped(), credit.name.toHtmlEscaped()));
        name->setTextFormat(Qt::RichText);
        name->setFont(Font::lato(13, QFont::Bold));
        name->setObjectName(QStringLiteral("credit"));
        // Clicked links go through Desktop::openUrl with the activated URL.
        connect(name, &QLabel::linkActivated, this, [](const QString &url) { Desktop::openUrl(url); });
        entry->addWidget(name);
        auto *use = new TextLabel(credit.use, Font::lato(12), Theme::text2);
        use->setWordWrap(true);
        entry->addWidget(use);
        auto *license = new TextLabel(credit.license, Font::lato(11), Theme::muted);
        license->setWordWrap(true);
        entry->addWidget(license);
        v->addLayout(entry);
    }
    // The note follows the last entry inside the scrolled list.
    auto *note = new TextLabel(Credits::note(), Font::lato(11), Theme::muted);
    note->setWordWrap(true);
    v->addWidget(note);
    return list;
}
