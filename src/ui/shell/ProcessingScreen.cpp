/*
 * Shows one media item of one project while the pipeline works on it, or after it failed. The
 * constructor builds a fixed-width card (header, summary, short-read warning, error block, stage
 * list) and then listens to the store. A change to this item or to any project calls refresh,
 * which reads the item again and picks what shows: the error block or the stages. retry and back
 * only write to the store and the pipeline. The text accessors read back what the labels hold, so
 * a shown screen can be checked without painting it.
 */
#include "ui/shell/ProcessingScreen.h"

#include "app/AppModel.h"
#include "app/StatusText.h"
#include "base/L.h"
#include "model/ProjectStore.h"
#include "pipeline/Pipeline.h"
#include "pipeline/Transcription.h"
#include "ui/kit/Card.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/SymbolView.h"
#include "ui/kit/Theme.h"
#include "ui/shell/StageView.h"
#include "ui/shell/TextLabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

ProcessingScreen::ProcessingScreen(ProjectStore &store, Pipeline &pipeline, const QUuid &project, const QUuid &media,
                                   AppModel *model, QWidget *parent)
    : QWidget(parent), m_store(store), m_pipeline(pipeline), m_project(project), m_media(media), m_model(model)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    auto *card = new Card(kCardPadding);
    card->setFixedWidth(kCardWidth);
    // Preferred, not Maximum: a wrapped message needs more than the card's
    // size hint, which knows nothing of its width.
    card->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    outer->addStretch(1);
    // The stretches above and below centre the card vertically; the alignment centres it
    // horizontally.
    outer->addWidget(card, 0, Qt::AlignHCenter);
    outer->addStretch(1);

    auto *body = new QWidget;
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(22);

    auto *header = new QHBoxLayout;
    // Elided at the right because it shares the header row with the back button, which keeps its
    // fixed size.
    m_name = new TextLabel(QString(), Font::lato(22, QFont::Bold), Theme::text);
    m_name->setElide(Qt::ElideRight);
    m_back = new KitButton(ButtonStyle::Ghost, L::tr(QStringLiteral("Projet"), QStringLiteral("Project")),
                           QStringLiteral("chevron.left"));
    m_back->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_back, &KitButton::clicked, this, &ProcessingScreen::back);
    header->addWidget(m_name, 1);
    header->addWidget(m_back);
    v->addLayout(header);

    m_summary = new TextLabel(QString(), Font::lato(13), Theme::text2);
    m_summary->setWordWrap(true);
    v->addWidget(m_summary);
    m_shortRead = new TextLabel(QString(), Font::lato(13, QFont::Bold), Theme::uncertain);
    m_shortRead->setObjectName(QStringLiteral("shortRead"));
    m_shortRead->setWordWrap(true);
    v->addWidget(m_shortRead);
    m_errorBlock = buildErrorBlock();
    v->addWidget(m_errorBlock);
    m_stages = buildStages();
    v->addWidget(m_stages);
    card->setContent(body);

    // The store reports changes to every item; only those with this project's and this item's ids
    // cause a refresh.
    connect(&m_store, &ProjectStore::mediaChanged, this, [this](const QUuid &p, const QUuid &m) {
        if (p == m_project && m == m_media)
            refresh();
    });
    // Refreshes on every project change, including one that removes this item; refresh then
    // returns without touching the labels.
    connect(&m_store, &ProjectStore::projectsChanged, this, &ProcessingScreen::refresh);
    // Fills the labels once before the screen is first shown.
    refresh();
}

QWidget *ProcessingScreen::buildErrorBlock()
{
    auto *block = new QWidget;
    auto *v = new QVBoxLayout(block);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(22);

    auto *box = new FillBox({Theme::errorBg, 1.0, std::nullopt, 1.0, 0, 8});
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);
    // The message width just below takes, from the card's 620, its padding 2×36, the row's margins
    // 2×16, this mark's hinted width and the 12 of spacing, which leaves 504 minus the mark's
    // width.
    auto *mark = new SymbolView(QStringLiteral("xmark.circle"), 13, Theme::errorText);
    row->addWidget(mark, 0, Qt::AlignTop);
    // The card's width is fixed, so the message's is known: its lines are
    // counted at that width (the layouts above size it from its hint).
    m_messageWidth = kCardWidth - 2 * kCardPadding - 2 * 16 - mark->sizeHint().width() - 12;
    // The message's first line says what happened; the tool's own lines, when
    // there are any, follow below in smaller type.
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    // Both labels wrap and accept selection by mouse or keyboard, so the tool's text can be
    // copied.
    const auto selectable = [](TextLabel *label) {
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        return label;
    };
    m_error = selectable(new TextLabel(QString(), Font::lato(13), Theme::errorText));
    m_errorDetail = selectable(new TextLabel(QString(), Font::lato(11), Theme::errorText));
    m_errorDetail->setObjectName(QStringLiteral("errorDetail"));
    texts->addWidget(m_error);
    texts->addWidget(m_errorDetail);
    row->addLayout(texts, 1);
    v->addWidget(box);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_retry = new KitButton(ButtonStyle::Primary, L::tr(QStringLiteral("Réessayer"), QStringLiteral("Try again")));
    m_retry->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_retry, &KitButton::clicked, this, &ProcessingScreen::retry);
    buttons->addWidget(m_retry);
    m_properties = new KitButton(ButtonStyle::Secondary, L::tr(QStringLiteral("Ouvrir les propriétés du fichier…"),
                                                               QStringLiteral("Open the file's properties…")),
                                 QStringLiteral("slider.horizontal.3"));
    m_properties->setObjectName(QStringLiteral("openProperties"));
    m_properties->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // With no model the click does nothing; refresh also keeps the button hidden in that case.
    connect(m_properties, &KitButton::clicked, this, [this] {
        if (m_model)
            m_model->setEditMedia(MediaRef{m_project, m_media});
    });
    buttons->addWidget(m_properties);
    buttons->addStretch(1);
    v->addLayout(buttons);
    return block;
}

QWidget *ProcessingScreen::buildStages()
{
    auto *list = new QWidget;
    auto *v = new QVBoxLayout(list);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(22);
    // Stages are numbered from 1, so StageView(n) sits at m_stageViews[n - 1]; stage() and refresh
    // rely on this.
    for (int n = 1; n <= stageCount; ++n) {
        auto *stage = new StageView(n);
        m_stageViews.append(stage);
        v->addWidget(stage);
    }
    v->addWidget(new TextLabel(L::tr(QStringLiteral("Vous pouvez continuer à travailler sur d'autres fichiers pendant ce temps."),
                                     QStringLiteral("You can keep working on other files meanwhile.")),
                               Font::lato(12), Theme::muted));
    return list;
}

void ProcessingScreen::refresh()
{
    const std::optional<MediaItem> item = m_store.media(m_project, m_media);
    // A missing item leaves every label as it was.
    if (!item)
        return; // removed: the root view is about to leave this screen
    m_name->setText(item->name);
    m_summary->setText(mediaSummary(*item));
    m_shortRead->setText(item->shortRead ? item->shortRead->text() : QString());
    m_shortRead->setVisible(item->shortRead.has_value());
    const bool failed = item->status == MediaStatus::Failed;
    // Computed even when the item has not failed. An absent message becomes "Unknown error", which
    // then goes through the same split and test as a real one.
    const QString message =
        item->errorMessage.value_or(L::tr(QStringLiteral("Erreur inconnue"), QStringLiteral("Unknown error")));
    // Split at the first line break: "Decoder failed\nline a\nline b" puts "Decoder failed" in
    // m_error and "line a\nline b" in the hidden-or-shown detail. With no break the detail is
    // emptied and hidden.
    const qsizetype lineEnd = message.indexOf(u'\n');
    m_error->setText(lineEnd < 0 ? message : message.left(lineEnd));
    m_errorDetail->setText(lineEnd < 0 ? QString() : message.mid(lineEnd + 1));
    m_errorDetail->setVisible(lineEnd >= 0);
    // Each label's minimum height is its wrapped height at m_messageWidth; an empty label gets 0,
    // so it takes no room.
    for (TextLabel *label : {m_error, m_errorDetail})
        label->setMinimumHeight(label->text().isEmpty() ? 0 : label->heightForWidth(m_messageWidth));
    // Shown only when a model exists and Transcription judges the message to be an English-only
    // refusal.
    m_properties->setVisible(m_model && Transcription::isEnglishOnlyRefusal(message));
    // The error block and the stages are never shown together; which one shows follows only the
    // Failed status.
    m_errorBlock->setVisible(failed);
    m_stages->setVisible(!failed);
    // Every stage is given the item even while the stages are hidden, so they are current when a
    // retry shows them again.
    for (int n = 1; n <= stageCount; ++n)
        m_stageViews[n - 1]->display(*item);
}

void ProcessingScreen::retry()
{
    // The status becomes Queued and the message is cleared in the store before the full job is
    // queued.
    m_store.mutateMedia(m_project, m_media, false, [](MediaItem &item) {
        item.status = MediaStatus::Queued;
        item.errorMessage.reset();
    });
    m_pipeline.enqueue(m_project, m_media, JobMode::Full);
}

void ProcessingScreen::back()
{
    // Clearing the store's selected media is the whole step; nothing in the pipeline is touched.
    m_store.setSelectedMediaID(std::nullopt);
}

QString ProcessingScreen::nameText() const
{
    return m_name->text();
}

QString ProcessingScreen::summaryText() const
{
    return m_summary->text();
}

std::optional<QString> ProcessingScreen::shortReadText() const
{
    // isHidden reflects the explicit hide set by refresh, so the answer holds even while the
    // screen itself is not visible, where isVisible would be false.
    if (m_shortRead->isHidden())
        return std::nullopt;
    return m_shortRead->text();
}

bool ProcessingScreen::isErrorShown() const
{
    // Same reasoning as shortReadText: the block's own hidden flag, not its visibility on screen.
    return !m_errorBlock->isHidden();
}

QString ProcessingScreen::errorText() const
{
    // Joins the two labels with a newline, which gives back the message as refresh split it.
    return m_errorDetail->isHidden() ? m_error->text() : m_error->text() + u'\n' + m_errorDetail->text();
}

StageView *ProcessingScreen::stage(int number) const
{
    // Any number outside 1 to the number of stages gives nullptr.
    return number >= 1 && number <= m_stageViews.size() ? m_stageViews[number - 1] : nullptr;
}

void ProcessingScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The whole widget is painted in the background colour on each paint.
    p.fillRect(rect(), Theme::background());
}
