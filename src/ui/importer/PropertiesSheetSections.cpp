// The four sections of the properties dialog: identity, timecode,
// transcription and project.
#include "ui/importer/PropertiesSheet.h"

#include "base/L.h"
#include "editor/ProxyState.h"
#include "model/Languages.h"
#include "ui/importer/ImportWidgets.h"
#include "ui/kit/FieldLabel.h"
#include "ui/kit/Kit.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/Theme.h"
#include "ui/kit/WheelGuard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

// Builds the small muted caption used under fields; word wrap lets a long sentence break over
// lines inside the dialog's width instead of widening it.
QLabel *note(const QString &text, QWidget *parent)
{
    QLabel *l = themedLabel(text, 11, Theme::muted, parent);
    l->setWordWrap(true);
    return l;
}

// Returns a style sheet rule for the widget class named by type: fieldStyle("QLineEdit") gives
// "QLineEdit { border: 1px solid #rrggbb; border-radius: 8px; ... }". The colours are read from
// Theme as #rrggbb names when the call is made.
QString fieldStyle(const char *type)
{
    return QStringLiteral("%1 { border: 1px solid %2; border-radius: 8px; background: %3; color: %4; }")
        .arg(QLatin1String(type), Theme::border().name(), Theme::surface().name(), Theme::text().name());
}

// A caption above a picker.
QWidget *pickerColumn(const QString &caption, QComboBox *picker, int width, QWidget *parent)
{
    // The picker arrives without a parent and is reparented into this column, which then owns it.
    // Font and fixed width are applied here, so pickers differ only in the width passed in.
    auto *part = new QWidget(parent);
    QVBoxLayout *column = stack(part, 4);
    column->addWidget(themedLabel(caption, 11, Theme::muted, part, QFont::Bold));
    picker->setParent(part);
    picker->setFont(Font::lato(13));
    picker->setFixedWidth(width);
    WheelGuard::install(picker); // the dialog scrolls
    column->addWidget(picker);
    return part;
}

} // namespace

// Builds the name, details and read-only source path block. Each editable field writes straight
// into the model as it changes, and fillFields later pushes model values back into these same
// widgets.
QWidget *PropertiesSheet::identitySection(QWidget *parent)
{
    auto *part = new QWidget(parent);
    part->setObjectName(QStringLiteral("identity"));
    QVBoxLayout *column = stack(part, 10);
    column->addWidget(new FieldLabel(QStringLiteral("character.cursor.ibeam"),
                                     L::tr(QStringLiteral("Nom affiché"), QStringLiteral("Display name")), part));
    m_name = new QLineEdit(part);
    m_name->setObjectName(QStringLiteral("name"));
    m_name->setFont(Font::lato(15));
    m_name->setFrame(false);
    m_name->setTextMargins(10, 10, 10, 10);
    m_name->setStyleSheet(fieldStyle("QLineEdit"));
    // textEdited fires only on user input, not on setText, so fillFields can load the name without
    // this write-back running.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &text) { m_model->name = text; });
    column->addWidget(m_name);
    column->addWidget(note(L::tr(QStringLiteral("Le fichier source sur le disque n'est jamais renommé."),
                                 QStringLiteral("The source file on disk is never renamed.")),
                           part));
    column->addWidget(new FieldLabel(QStringLiteral("text.alignleft"),
                                     L::tr(QStringLiteral("Détails (locuteurs, lieu, date…)"),
                                           QStringLiteral("Details (speakers, place, date…)")),
                                     part));
    m_details = new QPlainTextEdit(part);
    m_details->setObjectName(QStringLiteral("details"));
    m_details->setFont(Font::lato(14));
    m_details->setFixedHeight(90);
    m_details->setFrameShape(QFrame::NoFrame);
    m_details->document()->setDocumentMargin(6);
    m_details->setStyleSheet(fieldStyle("QPlainTextEdit"));
    // textChanged also fires on setPlainText, which is why fillFields blocks this widget's signals
    // while loading the details.
    connect(m_details, &QPlainTextEdit::textChanged, this,
            [this] { m_model->details = m_details->toPlainText(); });
    column->addWidget(m_details);
    // A path has no spaces to wrap at: it breaks anywhere over two lines at
    // most, inside the dialog's width, and copies exactly as stored.
    m_source = new QPlainTextEdit(part);
    m_source->setObjectName(QStringLiteral("source"));
    m_source->setReadOnly(true);
    // Mouse selection only: the path can be selected and copied but not edited or selected from
    // the keyboard.
    m_source->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_source->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_source->setFrameShape(QFrame::NoFrame);
    // With both scroll bars off, any part of the path beyond the two visible lines is clipped
    // rather than scrolled.
    m_source->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_source->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_source->setFont(Font::lato(11));
    m_source->document()->setDocumentMargin(0);
    m_source->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: %1; border: none; }")
                                .arg(Theme::muted().name()));
    // Two lines tall plus 2 px; with a line spacing of 14 px this gives 30 px.
    m_source->setFixedHeight(m_source->fontMetrics().lineSpacing() * 2 + 2);
    // An ignored width means the path's length never asks the layout for room, so the dialog's
    // width alone decides where it wraps.
    m_source->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    column->addWidget(m_source);
    return part;
}

// Builds the start-timecode row, with a monospaced entry, a rate label, a drop-frame check box and
// a button offering the source's timecode, and a note below it.
QWidget *PropertiesSheet::timecodeSection(QWidget *parent)
{
    auto *part = new QWidget(parent);
    part->setObjectName(QStringLiteral("timecode"));
    QVBoxLayout *column = stack(part, 8);
    column->addWidget(new FieldLabel(QStringLiteral("clock"),
                                     L::tr(QStringLiteral("Timecode de début"), QStringLiteral("Start timecode")), part));
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    m_tc = new QLineEdit(part);
    m_tc->setObjectName(QStringLiteral("tc"));
    m_tc->setPlaceholderText(QStringLiteral("00:00:00:00"));
    m_tc->setFont(Font::mono(16, QFont::DemiBold));
    m_tc->setFrame(false);
    m_tc->setTextMargins(10, 10, 10, 10);
    m_tc->setFixedWidth(170);
    // The model takes the text before refresh() runs, so refresh sees the edited value; setText in
    // fillFields does not trigger this.
    connect(m_tc, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_model->tc = text;
        refresh();
    });
    row->addWidget(m_tc);
    m_rate = themedLabel(QString(), 13, Theme::text2, part);
    m_rate->setObjectName(QStringLiteral("rate"));
    row->addWidget(m_rate);
    m_dropFrame = new QCheckBox(QStringLiteral("Drop frame"), part);
    m_dropFrame->setObjectName(QStringLiteral("dropFrame"));
    m_dropFrame->setFont(Font::lato(13));
    // The check box drives the model's slot directly, without the refresh() call the timecode edit
    // makes.
    connect(m_dropFrame, &QCheckBox::toggled, m_model.get(), &PropertiesModel::setDropFrame);
    row->addWidget(m_dropFrame);
    m_sourceTc = new KitButton(ButtonStyle::Ghost, L::tr(QStringLiteral("TC de la source"), QStringLiteral("Source TC")),
                               QString(), part);
    m_sourceTc->setObjectName(QStringLiteral("sourceTc"));
    connect(m_sourceTc, &QAbstractButton::clicked, this, [this] {
        // When the model offers no source timecode, the click does nothing; otherwise the offer
        // replaces the start timecode and the sheet refreshes.
        if (const std::optional<QString> source = m_model->sourceTcOffer()) {
            m_model->tc = *source;
            refresh();
        }
    });
    row->addWidget(m_sourceTc);
    row->addStretch(1);
    column->addLayout(row);
    column->addWidget(note(L::tr(QStringLiteral("Change l'affichage partout (éditeur, copies, exports, extraits). Le "
                                                "fichier source et le proxy ne sont pas modifiés."),
                                 QStringLiteral("Changes the display everywhere (editor, copies, exports, clips). The "
                                                "source file and the proxy are not modified.")),
                           part));
    return part;
}

// Builds the model, language and speaker pickers plus the retranscribe and detection buttons; each
// picker's item data, not its shown text, is what reaches the model.
QWidget *PropertiesSheet::transcriptionSection(QWidget *parent)
{
    auto *part = new QWidget(parent);
    part->setObjectName(QStringLiteral("transcription"));
    QVBoxLayout *column = stack(part, 10);
    column->addWidget(new FieldLabel(QStringLiteral("waveform"), QStringLiteral("Transcription"), part));
    m_used = themedLabel(QString(), 12, Theme::text2, part);
    m_used->setObjectName(QStringLiteral("used"));
    column->addWidget(m_used);

    auto *pickers = new QHBoxLayout;
    pickers->setSpacing(12);
    m_modelMenu = new QComboBox;
    m_modelMenu->setObjectName(QStringLiteral("modelMenu"));
    // Items are added before the connect below, so the index change QComboBox emits when its first
    // item arrives writes nothing into the model.
    for (const QString &id : m_model->installedModels())
        m_modelMenu->addItem(PropertiesModel::modelName(id), id);
    connect(m_modelMenu, &QComboBox::currentIndexChanged, this, [this](int index) {
        // If the index is -1 the item data is an invalid QVariant, and the model receives an empty
        // string.
        m_model->model = m_modelMenu->itemData(index).toString();
        refresh();
    });
    pickers->addWidget(pickerColumn(L::tr(QStringLiteral("Modèle"), QStringLiteral("Model")), m_modelMenu, 190, part));
    m_languageMenu = new QComboBox;
    m_languageMenu->setObjectName(QStringLiteral("languageMenu"));
    // The shown name follows the interface language, while the item data stays the language code.
    for (const TranscriptionLanguage &l : transcriptionLanguages())
        m_languageMenu->addItem(L::isFrench() ? l.fr : l.en, l.code);
    connect(m_languageMenu, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_model->language = m_languageMenu->itemData(index).toString(); });
    pickers->addWidget(
        pickerColumn(L::tr(QStringLiteral("Langue"), QStringLiteral("Language")), m_languageMenu, 170, part));
    m_speakerMenu = new QComboBox;
    m_speakerMenu->setObjectName(QStringLiteral("speakerMenu"));
    // Item data encodes the choice: 0 for automatic, -1 for later, then 1 to 8 for a fixed count.
    // So index 0 is Automatic, index 1 is Later, and index n+1 holds n speakers.
    m_speakerMenu->addItem(L::tr(QStringLiteral("Automatique"), QStringLiteral("Automatic")), 0);
    m_speakerMenu->addItem(L::tr(QStringLiteral("Plus tard"), QStringLiteral("Later")), -1);
    for (int n = 1; n <= 8; ++n)
        m_speakerMenu->addItem(QString::number(n), n);
    connect(m_speakerMenu, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_model->speakers = m_speakerMenu->itemData(index).toInt(); });
    pickers->addWidget(
        pickerColumn(L::tr(QStringLiteral("Locuteurs"), QStringLiteral("Speakers")), m_speakerMenu, 130, part));
    pickers->addStretch(1);
    column->addLayout(pickers);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_retranscribe = new KitButton(ButtonStyle::Secondary,
                                   L::tr(QStringLiteral("Retranscrire…"), QStringLiteral("Retranscribe…")),
                                   QStringLiteral("arrow.clockwise"), part);
    m_retranscribe->setObjectName(QStringLiteral("retranscribe"));
    // Retranscription first passes through the sheet's confirmation step, unlike speaker
    // detection, which calls the model directly.
    connect(m_retranscribe, &QAbstractButton::clicked, this, &PropertiesSheet::confirmRetranscribe);
    m_detect = new KitButton(ButtonStyle::Secondary,
                             L::tr(QStringLiteral("Détecter les locuteurs"), QStringLiteral("Detect speakers")),
                             QStringLiteral("person.2.wave.2"), part);
    m_detect->setObjectName(QStringLiteral("detectSpeakers"));
    connect(m_detect, &QAbstractButton::clicked, m_model.get(), &PropertiesModel::detectSpeakers);
    buttons->addWidget(m_retranscribe);
    buttons->addWidget(m_detect);
    buttons->addStretch(1);
    column->addLayout(buttons);
    // The note's text is computed once, here, when the section is built.
    column->addWidget(note(proxyNote(), part));
    return part;
}

// Chooses the note from the proxy state of the media item. With no media item the Present kind is
// used, so that case reads the same as a present proxy.
QString PropertiesSheet::proxyNote() const
{
    // What a run needs, asked of the disk as the dialog opens.
    const std::optional<MediaItem> item = m_model->media();
    const ProxyState::Kind kind = item ? ProxyState::of(m_model->store(), m_model->projectID(), *item).kind
                                       : ProxyState::Kind::Present;
    return ProxyState::runsNote(kind);
}

// Builds the project row: a move button that pops up a menu, and a remove button that goes through
// a confirmation.
QWidget *PropertiesSheet::managementSection(QWidget *parent)
{
    auto *part = new QWidget(parent);
    part->setObjectName(QStringLiteral("management"));
    QVBoxLayout *column = stack(part, 10);
    column->addWidget(new FieldLabel(QStringLiteral("folder"), L::tr(QStringLiteral("Projet"), QStringLiteral("Project")),
                                     part));
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    m_move = new KitButton(ButtonStyle::Ghost,
                           L::tr(QStringLiteral("Déplacer vers un autre projet"), QStringLiteral("Move to another project")),
                           QStringLiteral("folder.badge.gearshape"), part);
    m_move->setObjectName(QStringLiteral("move"));
    // The menu's parent is the sheet itself rather than the section widget.
    m_moveMenu = new QMenu(this);
    m_moveMenu->setObjectName(QStringLiteral("moveMenu"));
    // The menu opens with its top-left corner at the button's bottom-left corner, mapped to screen
    // coordinates.
    connect(m_move, &QAbstractButton::clicked, this,
            [this] { m_moveMenu->popup(m_move->mapToGlobal(QPoint(0, m_move->height()))); });
    row->addWidget(m_move);
    row->addStretch(1);
    m_remove = new KitButton(ButtonStyle::Ghost,
                             L::tr(QStringLiteral("Retirer du projet…"), QStringLiteral("Remove from project…")),
                             QStringLiteral("trash"), part);
    m_remove->setObjectName(QStringLiteral("remove"));
    connect(m_remove, &QAbstractButton::clicked, this, &PropertiesSheet::confirmRemove);
    row->addWidget(m_remove);
    column->addLayout(row);
    return part;
}

// Copies the model into the widgets. Setting a QLineEdit's text emits no textEdited, so the name
// and timecode need no blocker. The details edit and the three combo boxes do need one, since
// their change signals would write back into the model and, for the model picker, call refresh().
void PropertiesSheet::fillFields()
{
    const PropertiesModel &m = *m_model;
    m_name->setText(m.name);
    {
        const QSignalBlocker block(m_details);
        m_details->setPlainText(m.details);
    }
    m_tc->setText(m.tc);
    // These blockers last until the function returns, covering all three picker updates.
    const QSignalBlocker blockModel(m_modelMenu);
    m_modelMenu->setCurrentIndex(m_modelMenu->findData(m.model));
    const QSignalBlocker blockLanguage(m_languageMenu);
    // An unknown language code gives findData -1, which std::max turns into index 0, the first
    // language in the list.
    m_languageMenu->setCurrentIndex(std::max(0, m_languageMenu->findData(m.language)));
    const QSignalBlocker blockSpeakers(m_speakerMenu);
    // For example, 3 speakers finds index 4. A count missing from the list, such as 12, finds -1
    // and falls back to index 0, Automatic.
    m_speakerMenu->setCurrentIndex(std::max(0, m_speakerMenu->findData(int(m.speakers))));
}
