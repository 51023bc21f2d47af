/*
 * Builds the general preferences pane as a column of sections, each a caption above its controls,
 * in the order the constructor adds them. Every control writes its key into Settings as soon as it
 * changes, with no apply step. Appearance also restyles through Theme at once, and the text size
 * relays the open transcript. The anonymous helpers make the section frame, the pickers, the check
 * boxes and a label that runs a callback on a click.
 */
#include "ui/windows/GeneralPrefs.h"

#include "base/L.h"
#include "base/Settings.h"
#include "editor/EditorController.h"
#include "ui/kit/FieldLabel.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/Theme.h"
#include "ui/shell/TextLabel.h"
#include "ui/windows/Desktop.h"
#include "ui/windows/SegmentedPicker.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QSlider>
#include <QVBoxLayout>

namespace {

// One setting of the pane: its caption, then its controls below it.
struct Section {
    // row is the widget the caller places in the pane; v is its column, where the caller adds
    // controls below the caption.
    QWidget *row;
    QVBoxLayout *v;
};

// Zero margins, so the pane's 28-pixel margins alone set the border. spacing is the gap between
// the caption and the controls: 8 for the pickers, slider and copy boxes, 6 for quality control
// and the folder.
Section section(FieldLabel *caption, int spacing)
{
    auto *row = new QWidget;
    auto *v = new QVBoxLayout(row);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(spacing);
    v->addWidget(caption);
    return {row, v};
}

// The width is fixed per picker (260 for the two languages, 360 for the three appearances). name
// becomes the accessible name.
SegmentedPicker *picker(QList<SegmentedPicker::Segment> segments, int width, const QString &value,
                        const QString &name)
{
    auto *p = new SegmentedPicker(std::move(segments));
    p->setFixedWidth(width);
    p->setValue(value); // a value of no segment leaves none chosen
    p->setAccessibleName(name);
    return p;
}

// The state is set before any caller connects toggled, so building the box writes no setting.
QCheckBox *checkBox(const QString &text, bool on, const QFont &font)
{
    auto *box = new QCheckBox(text);
    box->setFont(font);
    box->setChecked(on);
    return box;
}

// A label that acts on a click.
class ClickLabel : public TextLabel
{
public:
    ClickLabel(const QString &text, const QFont &font, const ThemeColor &color, std::function<void()> onClick)
        : TextLabel(text, font, color), m_onClick(std::move(onClick))
    {
    }

protected:
    // Acts only on a left-button release inside the label, so pressing, dragging off and releasing
    // elsewhere does nothing.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

} // namespace

// Each row method creates and stores its own controls, so the accessors return null until the
// constructor ends. The divider sets the folder, which is only shown and opened, apart from the
// stored settings.
GeneralPrefs::GeneralPrefs(Settings &settings, const QString &projectsFolder, EditorController &editor,
                           QWidget *parent)
    : QWidget(parent), m_settings(settings), m_editor(editor)
{
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(28, 28, 28, 28);
    v->setSpacing(20);
    v->addWidget(languageRow());
    v->addWidget(appearanceRow());
    v->addWidget(fontSizeRow());
    v->addWidget(copyRow());
    v->addWidget(qcRow());
    v->addWidget(new Divider);
    v->addWidget(folderRow(projectsFolder));
}

// Truncates the size to whole points and takes the separator from L::tr, since French puts a space
// before the colon. For example, 14.5 gives "Editor text size: 14 pt" in English and "Taille du
// texte de l'éditeur : 14 pt" in French.
QString GeneralPrefs::fontSizeCaption(double size)
{
    return L::tr(QStringLiteral("Taille du texte de l'éditeur"), QStringLiteral("Editor text size"))
           + L::tr(QStringLiteral(" : "), QStringLiteral(": ")) + QString::number(int(size)) + QStringLiteral(" pt");
}

QWidget *GeneralPrefs::languageRow()
{
    auto [row, v] = section(new FieldLabel(QStringLiteral("globe"),
                                L::tr(QStringLiteral("Langue de l'interface"), QStringLiteral("Interface language"))), 8);
    // The stored value is the code "fr" or "en". The labels are each language's own name, so they
    // read the same in either interface language.
    m_language = picker({{QStringLiteral("Français"), QStringLiteral("fr")}, {QStringLiteral("English"), QStringLiteral("en")}},
                        260, m_settings.uiLanguage(),
                        L::tr(QStringLiteral("Langue de l'interface"), QStringLiteral("Interface language")));
    // The shell rebuilds every window in the new language, this one too.
    connect(m_language, &SegmentedPicker::activated, this,
            [this](const QVariant &value) { m_settings.setValue(QStringLiteral("uiLanguage"), value.toString()); });
    v->addWidget(m_language, 0, Qt::AlignLeft);
    return row;
}

QWidget *GeneralPrefs::appearanceRow()
{
    auto [row, v] = section(new FieldLabel(QStringLiteral("circle.lefthalf.filled"),
                                L::tr(QStringLiteral("Apparence"), QStringLiteral("Appearance"))), 8);
    m_appearance = picker({{L::tr(QStringLiteral("Suivre le système"), QStringLiteral("Follow System")), QStringLiteral("system")},
                           {L::tr(QStringLiteral("Claire"), QStringLiteral("Light")), QStringLiteral("light")},
                           {L::tr(QStringLiteral("Sombre"), QStringLiteral("Dark")), QStringLiteral("dark")}},
                          360, m_settings.appearance(), L::tr(QStringLiteral("Apparence"), QStringLiteral("Appearance")));
    // Unlike the language, the appearance takes effect here: the code "system", "light" or "dark"
    // is stored, then handed to Theme.
    connect(m_appearance, &SegmentedPicker::activated, this, [this](const QVariant &value) {
        m_settings.setValue(QStringLiteral("appearance"), value.toString());
        Theme::applyAppearance(value.toString());
    });
    v->addWidget(m_appearance, 0, Qt::AlignLeft);
    return row;
}

QWidget *GeneralPrefs::fontSizeRow()
{
    // The saved size is a double, but the slider holds integers, so a fractional size is shown
    // truncated.
    const double size = m_settings.editorFontSize();
    m_fontSizeLabel = new FieldLabel(QStringLiteral("textformat.size"), fontSizeCaption(size));
    auto [row, v] = section(m_fontSizeLabel, 8);
    m_fontSize = new QSlider(Qt::Horizontal);
    m_fontSize->setRange(12, 24);
    m_fontSize->setSingleStep(1);
    // A page step of 1 makes Page Up and Page Down move one point, like the arrows.
    m_fontSize->setPageStep(1);
    m_fontSize->setFixedWidth(300);
    // Set before the connection below, so opening the pane writes nothing. A saved size outside 12
    // to 24 is clamped on the slider only and stays in the settings until the slider moves.
    m_fontSize->setValue(int(size));
    m_fontSize->setAccessibleName(L::tr(QStringLiteral("Taille du texte de l'éditeur"), QStringLiteral("Editor text size")));
    // Each step writes the setting as a double, renews the caption and relays the text; dragging
    // from 12 to 24 runs this up to twelve times.
    connect(m_fontSize, &QSlider::valueChanged, this, [this](int value) {
        m_settings.setValue(QStringLiteral("editorFontSize"), double(value));
        m_fontSizeLabel->setText(fontSizeCaption(value));
        m_editor.relayText(); // the open transcript is laid out again at the new size
    });
    v->addWidget(m_fontSize, 0, Qt::AlignLeft);
    return row;
}

QWidget *GeneralPrefs::copyRow()
{
    auto [row, v] = section(new FieldLabel(QStringLiteral("doc.on.clipboard"),
                                L::tr(QStringLiteral("Copie d'une sélection"), QStringLiteral("Copying a selection"))), 8);
    const QFont font = Font::lato(14);
    m_copySpeaker = checkBox(L::tr(QStringLiteral("Ajouter le nom du locuteur"), QStringLiteral("Add the speaker name")),
                             m_settings.copySpeaker(), font);
    m_copyFileName = checkBox(L::tr(QStringLiteral("Ajouter le nom du fichier d'origine"),
                                    QStringLiteral("Add the source file name")),
                              m_settings.copyFileName(), font);
    connect(m_copySpeaker, &QCheckBox::toggled, this,
            [this](bool on) { m_settings.setValue(QStringLiteral("copySpeaker"), on); });
    connect(m_copyFileName, &QCheckBox::toggled, this,
            [this](bool on) { m_settings.setValue(QStringLiteral("copyFileName"), on); });
    v->addWidget(m_copySpeaker, 0, Qt::AlignLeft);
    v->addWidget(m_copyFileName, 0, Qt::AlignLeft);
    auto *note = new TextLabel(
        L::tr(QStringLiteral("Les timecodes de début et de fin sont toujours ajoutés ; la traduction aussi, si elle existe."),
              QStringLiteral("Start and end timecodes are always added; so is the translation, when there is one.")),
        Font::lato(12), Theme::muted);
    // Wraps so the long sentence keeps to the pane's width instead of widening it.
    note->setWordWrap(true);
    v->addWidget(note);
    return row;
}

QWidget *GeneralPrefs::qcRow()
{
    auto [row, v] = section(new FieldLabel(QStringLiteral("checkmark.shield"),
                                L::tr(QStringLiteral("Contrôle qualité"), QStringLiteral("Quality control"))), 6);
    const QString text = L::tr(
        QStringLiteral("Ne transcrire que les passages où une voix est détectée, retirer les répétitions en boucle et "
                       "signaler les mots incertains (recommandé)"),
        QStringLiteral("Transcribe only passages where a voice is detected, remove repetition loops and flag uncertain "
                       "words (recommended)"));
    // A check box cannot wrap its text: the sentence is a label beside it
    // that toggles it too.
    m_qc = checkBox(QString(), m_settings.qcEnabled(), Font::lato(13));
    // The box carries no text of its own, so the sentence becomes its accessible name.
    m_qc->setAccessibleName(text);
    connect(m_qc, &QCheckBox::toggled, this, [this](bool on) { m_settings.setValue(QStringLiteral("qcEnabled"), on); });
    // The lambda captures the box, not this. toggle() emits toggled, so a click on the label
    // writes the setting through the connection above.
    auto *label = new ClickLabel(text, Font::lato(13), Theme::text, [box = m_qc] { box->toggle(); });
    label->setWordWrap(true);
    auto *line = new QHBoxLayout;
    line->setSpacing(6);
    // AlignTop keeps the box beside the first line when the label wraps onto several lines; the
    // label takes the stretch.
    line->addWidget(m_qc, 0, Qt::AlignTop);
    line->addWidget(label, 1);
    v->addLayout(line);
    return row;
}

QWidget *GeneralPrefs::folderRow(const QString &projectsFolder)
{
    auto [row, v] = section(new FieldLabel(QStringLiteral("internaldrive"),
                                L::tr(QStringLiteral("Dossier des projets par défaut"), QStringLiteral("Default projects folder"))), 6);
    auto *path = new TextLabel(projectsFolder, Font::lato(12), Theme::text2);
    // Selectable, so the path can be copied.
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    path->setWordWrap(true);
    v->addWidget(path);
    auto *show = new KitButton(ButtonStyle::Ghost, L::tr(QStringLiteral("Afficher dans le gestionnaire de fichiers"),
                                                         QStringLiteral("Show in File Manager")));
    // The object name lets the button be found by name, for example with findChild.
    show->setObjectName(QStringLiteral("showProjectsFolder"));
    show->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Captures the folder by value, because the constructor's argument is a reference that may not
    // outlive the pane.
    connect(show, &KitButton::clicked, this, [projectsFolder] { Desktop::openFolder(projectsFolder); });
    v->addWidget(show, 0, Qt::AlignLeft);
    return row;
}
