/*
 * Builds the export sheet, whose controls write straight into an ExportOptions value and the scope
 * flag as they change. refresh rewords the translation box and decides which boxes show whenever
 * the content choice changes. Export, from the button or from Return, flushes the editor's pending
 * rebuild, reads the selected project, filters its media, and closes the sheet. It then schedules
 * the exporter on a timer tied to the application rather than to the dialog. The format picker is
 * a row of Segment buttons in one exclusive group, which act as a single segmented control.
 */
#include "ui/export/ExportDialog.h"

#include "app/AppModel.h"
#include "base/L.h"
#include "editor/EditorController.h"
#include "model/ProjectStore.h"
#include "ui/export/DocumentExport.h"
#include "ui/kit/FieldLabel.h"
#include "ui/kit/Kit.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/Theme.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QVBoxLayout *fieldColumn(QVBoxLayout *parent)
{
    auto *column = new QVBoxLayout;
    column->setSpacing(8);
    parent->addLayout(column);
    return column;
}

QCheckBox *checkBox(const QString &text, bool on, QWidget *parent)
{
    auto *box = new QCheckBox(Kit::plainButtonText(text), parent);
    box->setFont(Font::lato(14));
    box->setChecked(on);
    return box;
}

// One segment of a segmented control: adjoining toggle buttons, one of
// them on. The control is one stop of the Tab key, on the chosen segment,
// which shows a ring while it has the keyboard's focus; ← and → choose the
// neighbouring segment.
class Segment : public QPushButton
{
public:
    // first and last round only the outer corners, 6 px each, so the first segment is rounded on
    // the left, the last on the right, and adjoining segments meet flush.
    Segment(const QString &text, bool first, bool last, QWidget *parent) : QPushButton(text, parent)
    {
        setCheckable(true);
        setAutoDefault(false); // Return belongs to the dialog's Export
        setFocusPolicy(Qt::NoFocus); // until chosen; a click gives no focus
        setFont(Theme::font(13));
        setCursor(Qt::PointingHandCursor);
        const QString radius = QStringLiteral("border-top-left-radius: %1px; border-bottom-left-radius: %1px;"
                                              "border-top-right-radius: %2px; border-bottom-right-radius: %2px;")
                                   .arg(first ? 6 : 0)
                                   .arg(last ? 6 : 0);
        setStyleSheet(QStringLiteral("QPushButton { padding: 5px 14px; border: 1px solid %1; %2"
                                     " background: %3; color: %4; }"
                                     "QPushButton:checked { background: %5; color: white; border-color: %5; }")
                          .arg(Theme::border().name(), radius, Theme::surface().name(), Theme::text().name(),
                               Theme::primary().name()));
        // Only the checked segment accepts Tab focus, so the whole control is one Tab stop,
        // landing on the chosen segment.
        connect(this, &QAbstractButton::toggled, this,
                [this](bool on) { setFocusPolicy(on ? Qt::TabFocus : Qt::NoFocus); });
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Left arrow gives -1, right arrow +1, and any other key 0.
        const int step = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
        const QList<QAbstractButton *> all = group() ? group()->buttons() : QList<QAbstractButton *>{};
        const qsizetype at = all.indexOf(this) + step;
        // Modified keys, other keys, and a step past either end go to QPushButton. For example,
        // left arrow on the first segment does not wrap to the last.
        if (step == 0 || event->modifiers() != Qt::NoModifier || at < 0 || at >= all.size()) {
            QPushButton::keyPressEvent(event);
            return;
        }
        // click() checks the neighbour through the exclusive group, whose toggled signals move the
        // Tab focus policy. setFocus then moves the keyboard focus and its ring.
        all[at]->click();
        all[at]->setFocus(Qt::TabFocusReason);
    }

    void paintEvent(QPaintEvent *event) override
    {
        QPushButton::paintEvent(event);
        if (!hasFocus())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // White inside the chosen segment's colour, the colour on a plain one.
        p.setPen(QPen(isChecked() ? QColor(Qt::white) : Theme::primary(), 2));
        // The ring is inset 3 px from every edge, with 4 px corners, so it sits inside the 1 px
        // border.
        p.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 4, 4);
    }
};

} // namespace

ExportDialog::ExportDialog(bool wholeProject, ProjectStore &store, EditorController &editor, Exporter exporter,
                           QWidget *parent)
    : QDialog(parent), m_store(store), m_editor(editor), m_exporter(std::move(exporter))
{
    // An empty exporter is replaced by the real transcript export. It builds its services over
    // whatever window is active when the export runs.
    if (!m_exporter) {
        m_exporter = [](const Project &project, const QList<MediaItem> &media, const ExportOptions &options) {
            TranscriptExporter::exportTranscript(project, media, options,
                                                 TranscriptExporter::realServices(QApplication::activeWindow()));
        };
    }
    // The scope starts at the whole project when that is asked for or when no media item is
    // selected.
    m_scopeAll = wholeProject || !store.selectedMedia();

    setWindowTitle(L::tr(QStringLiteral("Exporter"), QStringLiteral("Export")));
    setFixedWidth(520);
    Kit::fillBackground(this, Theme::surface());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(18);

    QLabel *title = Kit::plainLabel(windowTitle(), this);
    title->setFont(Font::lato(22, QFont::Bold));
    Kit::setTextColor(title, Theme::text());
    column->addWidget(title);

    QVBoxLayout *contentColumn = fieldColumn(column);
    contentColumn->addWidget(new FieldLabel(QStringLiteral("doc.text"),
                                            L::tr(QStringLiteral("Contenu"), QStringLiteral("Content")), this));
    m_content = new QButtonGroup(this);
    const QList<std::pair<ExportContent, QString>> contents{
        {ExportContent::Full, L::tr(QStringLiteral("Transcription complète (timecode par paragraphe)"),
                                    QStringLiteral("Full transcript (timecode per paragraph)"))},
        {ExportContent::Highlights, L::tr(QStringLiteral("Highlights seulement, bout à bout (TC début et fin)"),
                                          QStringLiteral("Highlights only, back to back (start & end TC)"))}};
    for (const auto &[content, text] : contents) {
        auto *radio = new QRadioButton(Kit::plainButtonText(text), this);
        radio->setFont(Theme::font(14));
        radio->setChecked(content == m_opts.content);
        // The group's ids are the enum values, which the idToggled handlers cast back.
        m_content->addButton(radio, int(content));
        contentColumn->addWidget(radio);
    }
    // idToggled fires both for the button turned off and for the one turned on. Only the one
    // turned on updates the option and refreshes.
    connect(m_content, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on) {
            m_opts.content = ExportContent(id);
            refresh();
        }
    });

    QVBoxLayout *formatColumn = fieldColumn(column);
    formatColumn->addWidget(new FieldLabel(QStringLiteral("square.and.arrow.down"), QStringLiteral("Format"), this));
    m_format = new QButtonGroup(this);
    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    const QList<ExportFormat> &formats = ExportFormats::all();
    for (qsizetype i = 0; i < formats.size(); ++i) {
        auto *button = new Segment(Kit::plainButtonText(ExportFormats::label(formats[i])), i == 0,
                                   i == formats.size() - 1, this);
        m_format->addButton(button, int(formats[i]));
        button->setChecked(formats[i] == m_opts.format);
        segments->addWidget(button);
    }
    segments->addStretch(1);
    formatColumn->addLayout(segments);
    connect(m_format, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on)
            m_opts.format = ExportFormat(id);
    });

    m_speakers = checkBox(L::tr(QStringLiteral("Inclure le nom des locuteurs"), QStringLiteral("Include speaker names")),
                          m_opts.includeSpeakers, this);
    connect(m_speakers, &QCheckBox::toggled, this, [this](bool on) { m_opts.includeSpeakers = on; });
    column->addWidget(m_speakers);

    // Created without text; refresh gives it the wording that matches the content.
    m_translation = checkBox(QString(), m_opts.includeTranslation, this);
    connect(m_translation, &QCheckBox::toggled, this, [this](bool on) { m_opts.includeTranslation = on; });
    column->addWidget(m_translation);

    m_scope = checkBox(L::tr(QStringLiteral("Tous les fichiers du projet"), QStringLiteral("All files in the project")),
                       m_scopeAll, this);
    connect(m_scope, &QCheckBox::toggled, this, [this](bool on) { m_scopeAll = on; });
    column->addWidget(m_scope);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new KitButton(ButtonStyle::Secondary, L::tr(QStringLiteral("Annuler"), QStringLiteral("Cancel")));
    m_export = new KitButton(ButtonStyle::Primary, L::tr(QStringLiteral("Exporter…"), QStringLiteral("Export…")));
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_export->setObjectName(QStringLiteral("export"));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_export);
    column->addLayout(buttons);
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_export, &QAbstractButton::clicked, this, &ExportDialog::run);

    // Sets the translation text and which boxes are visible before the dialog is shown.
    refresh();
}

QRadioButton *ExportDialog::contentButton(ExportContent content) const
{
    // Null when no button has that id.
    return qobject_cast<QRadioButton *>(m_content->button(int(content)));
}

QAbstractButton *ExportDialog::formatButton(ExportFormat format) const
{
    return m_format->button(int(format));
}

ExportDialog *ExportDialog::forRequest(AppModel &model, ProjectStore &store, QWidget *parent, Exporter exporter)
{
    auto *dialog = new ExportDialog(model.exportWholeProject(), store, model.editor(), std::move(exporter), parent);
    // Runs after construction, so the idToggled handler updates m_opts.content and refreshes as it
    // would after a click.
    if (model.exportHighlights())
        dialog->setContent(ExportContent::Highlights);
    return dialog;
}

void ExportDialog::setContent(ExportContent content)
{
    if (QRadioButton *radio = contentButton(content))
        radio->setChecked(true);
}

bool ExportDialog::hasTranslation() const
{
    const std::optional<Project> project = m_store.selectedProject();
    if (!project)
        return false;
    // False with no project selected. Otherwise true as soon as one item has a transcript with a
    // translation.
    return std::any_of(project->media.cbegin(), project->media.cend(),
                       [](const MediaItem &m) { return m.transcript && m.transcript->hasTranslation(); });
}

void ExportDialog::refresh()
{
    m_translation->setText(Kit::plainButtonText(m_opts.content == ExportContent::Full
                               ? L::tr(QStringLiteral("Ajouter la traduction sous chaque paragraphe"),
                                       QStringLiteral("Add the translation under each paragraph"))
                               : L::tr(QStringLiteral("Ajouter la traduction de chaque highlight"),
                                       QStringLiteral("Add the translation of each highlight"))));
    m_translation->setVisible(hasTranslation());
    // The scope box is shown only when an item is selected. Without a selection the constructor
    // has already set m_scopeAll to true.
    m_scope->setVisible(m_store.selectedMedia().has_value());
}

QList<MediaItem> ExportDialog::chosenMedia(const Project &project) const
{
    QList<MediaItem> chosen;
    const std::optional<QUuid> selected = m_store.selectedMediaID();
    for (const MediaItem &item : project.media) {
        if (!item.transcript)
            continue;
        // Items without a transcript are always left out. For example, if the selected item and
        // one other have transcripts, scope off yields only the selected item and scope on yields
        // both. With no selected id, every transcribed item is taken.
        if (m_scopeAll || !selected || item.id == *selected)
            chosen.append(item);
    }
    return chosen;
}

void ExportDialog::run()
{
    // The store must hold the last keystrokes before anything is read.
    m_editor.flushPendingRebuild();
    const std::optional<Project> project = m_store.selectedProject();
    // With no project, or no transcribed media to export, nothing happens and the dialog stays
    // open.
    if (!project)
        return;
    const QList<MediaItem> media = chosenMedia(*project);
    if (media.isEmpty())
        return;
    const ExportOptions options = m_opts;
    // The options are copied before accept, so the scheduled call does not read the dialog.
    accept();
    // Runs after the dialog is gone, whatever becomes of the dialog itself.
    QTimer::singleShot(exportDelayMs, qApp, [exporter = m_exporter, project = *project, media, options] {
        exporter(project, media, options);
    });
}

void ExportDialog::keyPressEvent(QKeyEvent *event)
{
    // Unmodified Return or keypad Enter runs the export directly. Modified keys and all other keys
    // go to QDialog, which still rejects on Escape.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        run();
        return;
    }
    QDialog::keyPressEvent(event);
}
