/*
 * Builds the welcome screen once in the constructor and keeps its recent-projects part in step
 * with the project store. A backdrop and a centred content row share one grid cell; the row holds
 * a left column (logo, headline, intro, features) and a fixed-width card with the import button,
 * recent projects and new-project button. Store signals for projects, media and loading all lead
 * to refreshRecent, which renews the greeting and rebuilds the recent rows. It uses the member
 * pointers set while building, so building comes before the first refresh. The buttons act through
 * AppModel or the store's selection.
 */
#include "ui/shell/WelcomeScreen.h"

#include "app/AppModel.h"
#include "app/StatusText.h"
#include "base/Counts.h"
#include "base/L.h"
#include "model/ProjectStore.h"
#include "ui/kit/Card.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/LogoView.h"
#include "ui/kit/SymbolView.h"
#include "ui/kit/Theme.h"
#include "ui/shell/RowButton.h"
#include "ui/shell/TextLabel.h"
#include "ui/shell/WelcomeParts.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// A symbol and a text side by side.
QWidget *symbolLine(const QString &symbol, const ThemeColor &symbolColor, const QString &text, const ThemeColor &textColor,
                    int spacing, bool wrap)
{
    auto *w = new QWidget;
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(spacing);
    // When the text wraps, the symbol is top-aligned so that it stays beside the first line; the
    // label takes all the remaining width.
    h->addWidget(new SymbolView(symbol, 13, symbolColor), 0, wrap ? Qt::AlignTop : Qt::AlignVCenter);
    auto *label = new TextLabel(text, Font::lato(13), textColor);
    label->setWordWrap(wrap);
    h->addWidget(label, 1);
    return w;
}

} // namespace

WelcomeScreen::WelcomeScreen(ProjectStore &store, AppModel &model, QWidget *parent)
    : QWidget(parent), m_store(store), m_model(model)
{
    auto *layers = new QGridLayout(this);
    layers->setContentsMargins(0, 0, 0, 0);
    // The backdrop and the centre widget share cell (0, 0); the later one is stacked above, so the
    // content is drawn on the backdrop.
    layers->addWidget(new WelcomeBackdrop, 0, 0);

    auto *content = new QWidget;
    content->setMaximumWidth(1320);
    // Centred, but as wide as the window allows up to the maximum.
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(60, 24, 60, 24);
    row->setSpacing(60);
    // The left column takes all the spare width, while the card keeps its fixed 460 px.
    row->addWidget(buildLeftColumn(), 1, Qt::AlignVCenter);
    row->addWidget(buildActionCard(), 0, Qt::AlignVCenter);

    // The content takes the whole width up to its maximum, centred beyond it.
    auto *centre = new QWidget;
    auto *across = new QHBoxLayout(centre);
    across->setContentsMargins(0, 0, 0, 0);
    across->addStretch(0);
    across->addWidget(content, 1);
    across->addStretch(0);
    layers->addWidget(centre, 0, 0);

    // Media changes matter too, since each recent row shows its project's file count; the call
    // below fills the list before any signal comes.
    connect(&m_store, &ProjectStore::projectsChanged, this, &WelcomeScreen::refreshRecent);
    connect(&m_store, &ProjectStore::mediaChanged, this, &WelcomeScreen::refreshRecent);
    connect(&m_store, &ProjectStore::loaded, this, &WelcomeScreen::refreshRecent);
    refreshRecent();
}

QWidget *WelcomeScreen::buildLeftColumn()
{
    auto *column = new QWidget;
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    v->addWidget(new LogoView(30));
    v->addSpacing(40);
    // The second line is only a first value: refreshRecent sets it again once the store has
    // loaded.
    m_headline = new WelcomeHeadline(L::tr(QStringLiteral("Bonjour,"), QStringLiteral("Hey there,")), greeting());
    v->addWidget(m_headline);
    v->addSpacing(8);

    auto *intro = new TextLabel(
        L::tr(QStringLiteral("Importez vos entrevues : la transcription se fait entièrement sur cet ordinateur, sans "
                             "connexion internet. Vos fichiers, transcriptions et highlights restent ici, en sécurité."),
              QStringLiteral("Import your interviews: transcription runs entirely on this computer, with no internet "
                             "connection. Your files, transcripts and highlights stay here, safe and sound.")),
        Font::lato(18), Theme::text2);
    intro->setWordWrap(true);
    intro->setLineSpacing(8);
    intro->setMaximumWidth(600);
    v->addWidget(intro);

    v->addSpacing(36);
    auto *features = new FeatureStrip;
    const auto feature = [features](const QString &symbol, const QString &caption) {
        features->addFeature(GradientText::symbol(symbol, 24), new TextLabel(caption, Font::lato(14), Theme::muted));
    };
    feature(QStringLiteral("airplane.departure"), L::tr(QStringLiteral("Prêt au décollage"), QStringLiteral("Ready for liftoff")));
    feature(QStringLiteral("bolt.fill"), L::tr(QStringLiteral("On transcrit"), QStringLiteral("Let's transcribe")));
    feature(QStringLiteral("movieclapper.fill"), L::tr(QStringLiteral("Action !"), QStringLiteral("Action!")));
    v->addWidget(features);
    return column;
}

QWidget *WelcomeScreen::buildActionCard()
{
    auto *card = new Card(40);
    card->setFixedWidth(460);
    auto *body = new QWidget;
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(20);

    m_import = new CapsuleButton(QStringLiteral("arrow.up.circle"),
                                 L::tr(QStringLiteral("Importer des fichiers audio ou vidéo"), QStringLiteral("Import audio or video files")));
    connect(m_import, &CapsuleButton::clicked, this, [this] { m_model.importMedia(); });
    v->addWidget(m_import);

    // Primary fill at 7 % opacity, no outline, solid, with 8 px corners.
    auto *hint = new FillBox({Theme::primary, 0.07, std::nullopt, 1.0, 0, 8});
    auto *hintRow = new QHBoxLayout(hint);
    hintRow->setContentsMargins(14, 14, 14, 14);
    hintRow->addWidget(symbolLine(QStringLiteral("info.circle"), Theme::primary,
                                  L::tr(QStringLiteral("MOV, MP4, MXF (H.264, H.265, XAVC), MP3, WAV, OGG, M4A — glissez-les directement dans la fenêtre."),
                                        QStringLiteral("MOV, MP4, MXF (H.264, H.265, XAVC), MP3, WAV, OGG, M4A — or drop them straight into the window.")),
                                  Theme::text, 12, true));
    v->addWidget(hint);

    auto *separator = new QHBoxLayout;
    separator->setSpacing(12);
    separator->addWidget(new Divider, 1, Qt::AlignVCenter);
    separator->addWidget(new TextLabel(L::tr(QStringLiteral("Ou ouvrir un projet"), QStringLiteral("Or open a project")),
                                       Font::lato(13), Theme::muted));
    separator->addWidget(new Divider, 1, Qt::AlignVCenter);
    v->addLayout(separator);

    m_recent = new QVBoxLayout;
    m_recent->setSpacing(6);
    m_noRecent = new TextLabel(QString(), Font::lato(14), Theme::text2);
    // The empty-list line stays first in this layout; refreshRecent appends the rows after it.
    m_recent->addWidget(m_noRecent);
    v->addLayout(m_recent);

    m_newProject = new KitButton(ButtonStyle::Primary, L::tr(QStringLiteral("Nouveau projet"), QStringLiteral("New project")),
                                 QStringLiteral("arrow.right"));
    m_newProject->setGradient(true);
    m_newProject->setSymbolTrailing(true);
    m_newProject->setSpacing(8);
    m_newProject->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // 12 px taller than its natural height.
    m_newProject->setMinimumHeight(m_newProject->sizeHint().height() + 12);
    connect(m_newProject, &KitButton::clicked, this, [this] { m_model.setShowNewProject(true); });
    v->addWidget(m_newProject);

    v->addWidget(new Divider);
    v->addWidget(symbolLine(QStringLiteral("lock.shield"), Theme::muted,
                            L::tr(QStringLiteral("100 % local — rien n'est envoyé sur internet."),
                                  QStringLiteral("100% local — nothing is sent to the internet.")),
                            Theme::text2, 8, false));
    card->setContent(body);
    return card;
}

RowButton *WelcomeScreen::makeRecentRow(const Project &project)
{
    auto *row = new RowButton(QMargins(14, 11, 14, 11), 8);
    row->setOutlined(true);
    row->setAccessibleName(project.name);
    row->row()->addWidget(new SymbolView(QStringLiteral("folder"), 14, Theme::primary));
    auto *name = new TextLabel(project.name, Font::lato(14, QFont::Bold), Theme::text);
    // A long name is cut on the right so that it does not widen the fixed-width card; the file
    // count always stays whole.
    name->setElide(Qt::ElideRight);
    row->row()->addWidget(name, 1);
    row->row()->addWidget(new TextLabel(fileCount(project.media.size()),
                                        Font::lato(12), Theme::muted));
    // The id is copied because the project comes from the list refreshRecent builds from, which is
    // gone once it returns.
    const QUuid id = project.id;
    connect(row, &RowButton::clicked, this, [this, id] {
        m_store.setSelectedProjectID(id);
        // Opening a project clears any media selection, so the project opens without a file
        // chosen.
        m_store.setSelectedMediaID(std::nullopt);
    });
    return row;
}

bool WelcomeScreen::isReturning() const
{
    // Until the start-up scan ends, the projects folder says whether any
    // project was made here.
    if (!m_store.isLoaded() && !QDir(m_store.root()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        return true;
    // Once loaded, or while the folder holds nothing, the store's list decides.
    return !m_store.projects().isEmpty();
}

QString WelcomeScreen::greeting() const
{
    // "Welcome back" only to someone who has been here: a first start is
    // greeted without it.
    return isReturning() ? L::tr(QStringLiteral("bon retour"), QStringLiteral("welcome back"))
                         : L::tr(QStringLiteral("bienvenue"), QStringLiteral("welcome"));
}

QString WelcomeScreen::headlineText() const
{
    return m_headline->text();
}

void WelcomeScreen::refreshRecent()
{
    // The greeting can change when loading ends or the first project appears.
    m_headline->setSecond(greeting());
    for (RowButton *row : std::as_const(m_recentRows)) {
        // Taken out of the layout and hidden at once, since the deletion itself waits for the
        // event loop.
        m_recent->removeWidget(row);
        row->hide();
        row->deleteLater(); // the click that led here may still be on the stack
    }
    m_recentRows.clear();
    const QList<Project> projects = m_store.projects();
    // Only the first recentCount projects, in the store's order: eight projects give five rows.
    for (qsizetype i = 0; i < projects.size() && i < recentCount; ++i) {
        RowButton *row = makeRecentRow(projects[i]);
        m_recent->addWidget(row);
        m_recentRows.append(row);
    }
    // Until the start-up scan ends, an empty list says nothing yet.
    m_noRecent->setText(m_store.isLoaded() ? L::tr(QStringLiteral("Aucun projet récent."), QStringLiteral("No recent projects."))
                                           : readingProjectsText());
    // The line shows only when there are no projects; its text depends on whether loading has
    // ended.
    m_noRecent->setVisible(projects.isEmpty());
}

QString WelcomeScreen::noRecentText() const
{
    return m_noRecent->text();
}

bool WelcomeScreen::isNoRecentLineShown() const
{
    // isHidden answers for the line's own state, even while the screen itself is not on view.
    return !m_noRecent->isHidden();
}
