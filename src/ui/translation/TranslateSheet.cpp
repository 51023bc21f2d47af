/*
 * Runs the dialog for translating one media item's transcript: the user picks a target language,
 * sees whether that language pair can run, starts or removes a translation through the controller,
 * and switches its display in the editor. The constructor builds the widgets once. refresh() then
 * recomputes every visible state from the store, the controller and the cached availability
 * answer, and it runs again on the controller's running, progress and error signals and on store
 * changes to this media. Choosing a target, from the combo box, from the first-show default or
 * from setTarget, clears the cached answer and starts askAvailability. An answer is kept only if
 * no later target was asked for in the meantime.
 */
#include "ui/translation/TranslateSheet.h"

#include "base/L.h"
#include "base/Settings.h"
#include "editor/EditorController.h"
#include "model/Languages.h"
#include "model/ProjectStore.h"
#include "translation/TranslationController.h"
#include "translation/TranslationLanguages.h"
#include "ui/importer/ImportWidgets.h"
#include "ui/kit/FieldLabel.h"
#include "ui/kit/Kit.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/SymbolView.h"
#include "ui/kit/Theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

#include <cmath>

TranslateSheet::TranslateSheet(const QUuid &project, const QUuid &media, TranslationController &controller,
                               ProjectStore &store, EditorController &editor, Settings &settings, QWidget *parent)
    : QDialog(parent), m_project(project), m_media(media), m_controller(controller), m_store(store),
      m_editor(editor), m_settings(settings)
{
    setObjectName(QStringLiteral("translateSheet"));
    setWindowTitle(L::tr(QStringLiteral("Traduire"), QStringLiteral("Translate")));
    setFixedWidth(560);
    Kit::fillBackground(this, Theme::surface());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(16);
    // The dialog's size follows its layout, so the rows that refresh hides or shows (source,
    // availability, progress, error, checkbox, remove) shrink or grow the dialog.
    column->setSizeConstraint(QLayout::SetFixedSize);

    QLabel *title = themedLabel(L::tr(QStringLiteral("Traduire la transcription"), QStringLiteral("Translate the transcript")),
                          22, Theme::text, this, QFont::Bold);
    column->addWidget(title);
    QLabel *explanation = themedLabel(
        L::tr(QStringLiteral("La traduction se fait sur cet ordinateur avec Apertium. Elle s'affiche sous chaque "
                             "paragraphe, plus petite et en couleur, synchronisée avec la lecture. Chaque paire de "
                             "langues est un paquet à installer (« apertium-x-y »)."),
              QStringLiteral("Translation runs on this computer with Apertium. It appears under each paragraph, "
                             "smaller and in colour, in sync with playback. Each language pair is a package to install "
                             "(\"apertium-x-y\").")),
        13, Theme::text2, this);
    explanation->setObjectName(QStringLiteral("explanation"));
    explanation->setWordWrap(true);
    // 504 is the fixed 560 width minus the 28 px left and right margins, so the wrapped text fills
    // the column exactly.
    explanation->setFixedWidth(560 - 56);
    column->addWidget(explanation);
    m_source = themedLabel(QString(), 13, Theme::text, this, QFont::Bold);
    m_source->setObjectName(QStringLiteral("source"));
    column->addWidget(m_source);

    auto *targetRow = new QHBoxLayout;
    targetRow->setSpacing(10);
    targetRow->addWidget(new FieldLabel(QStringLiteral("character.book.closed"),
                                        L::tr(QStringLiteral("Traduire vers"), QStringLiteral("Translate into")), this));
    m_targets = new QComboBox(this);
    m_targets->setObjectName(QStringLiteral("targets"));
    m_targets->setFont(Font::lato(13));
    m_targets->setFixedWidth(240);
    // The item data holds the language code. setTarget ignores a code equal to the current one,
    // and fillTargets blocks this signal while it rebuilds the list.
    connect(m_targets, &QComboBox::currentIndexChanged, this,
            [this](int index) { setTarget(m_targets->itemData(index).toString()); });
    targetRow->addWidget(m_targets);
    targetRow->addStretch(1);
    column->addLayout(targetRow);

    m_availabilityRow = new QWidget(this);
    m_availabilityRow->setObjectName(QStringLiteral("availability"));
    auto *availability = new QHBoxLayout(m_availabilityRow);
    availability->setContentsMargins(0, 0, 0, 0);
    availability->setSpacing(6);
    m_availabilityIcon = new SymbolView(QStringLiteral("checkmark.circle"), 12, Theme::success, m_availabilityRow);
    availability->addWidget(m_availabilityIcon, 0, Qt::AlignTop);
    m_availabilityText = themedLabel(QString(), 12, Theme::success, m_availabilityRow);
    m_availabilityText->setObjectName(QStringLiteral("availabilityText"));
    m_availabilityText->setWordWrap(true);
    availability->addWidget(m_availabilityText, 1);
    column->addWidget(m_availabilityRow);

    m_progressRow = new QWidget(this);
    m_progressRow->setObjectName(QStringLiteral("progressRow"));
    auto *progress = new QHBoxLayout(m_progressRow);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(10);
    m_progress = new QProgressBar(m_progressRow);
    // A range of 0–1000 gives tenth-of-a-percent steps; refresh maps the controller's 0..1
    // progress onto it.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setFixedWidth(260);
    progress->addWidget(m_progress);
    m_percent = Kit::plainLabel(QString(), m_progressRow);
    m_percent->setObjectName(QStringLiteral("percent"));
    m_percent->setFont(Font::mono(12, QFont::Medium));
    progress->addWidget(m_percent);
    progress->addStretch(1);
    column->addWidget(m_progressRow);

    m_error = themedLabel(QString(), 12, Theme::errorText, this);
    m_error->setObjectName(QStringLiteral("error"));
    m_error->setWordWrap(true);
    column->addWidget(m_error);

    m_show = new QCheckBox(L::tr(QStringLiteral("Afficher la traduction dans l'éditeur"),
                                 QStringLiteral("Show the translation in the editor")),
                           this);
    m_show->setObjectName(QStringLiteral("show"));
    m_show->setFont(Font::lato(13));
    m_show->setChecked(m_settings.showTranslation());
    // The toggle writes the setting directly and asks the editor to lay out its text again, so the
    // change shows while the dialog is still open.
    connect(m_show, &QCheckBox::toggled, this, [this](bool on) {
        m_settings.setValue(QStringLiteral("showTranslation"), on);
        m_editor.relayText();
    });
    column->addWidget(m_show);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_remove = new KitButton(ButtonStyle::Ghost,
                             L::tr(QStringLiteral("Retirer la traduction"), QStringLiteral("Remove translation")),
                             QString(), this);
    m_remove->setObjectName(QStringLiteral("remove"));
    connect(m_remove, &QAbstractButton::clicked, this, &TranslateSheet::removeTranslation);
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    m_close = new KitButton(ButtonStyle::Secondary, L::tr(QStringLiteral("Fermer"), QStringLiteral("Close")), QString(),
                            this);
    m_close->setObjectName(QStringLiteral("close"));
    connect(m_close, &QAbstractButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_close);
    // refresh sets the label, because it depends on whether the transcript already has a
    // translation.
    m_translate = new KitButton(ButtonStyle::Primary, QString(), QString(), this);
    m_translate->setObjectName(QStringLiteral("translate"));
    m_translate->setGradient(true);
    connect(m_translate, &QAbstractButton::clicked, this, &TranslateSheet::translate);
    buttons->addWidget(m_translate);
    column->addLayout(buttons);

    // Progress, running and error changes only redraw, while a change to the supported list
    // rebuilds the targets. Store changes to other media are ignored.
    connect(&m_controller, &TranslationController::runningChanged, this, &TranslateSheet::refresh);
    connect(&m_controller, &TranslationController::progressChanged, this, &TranslateSheet::refresh);
    connect(&m_controller, &TranslationController::errorChanged, this, &TranslateSheet::refresh);
    connect(&m_controller, &TranslationController::supportedChanged, this, &TranslateSheet::fillTargets);
    connect(&m_store, &ProjectStore::mediaChanged, this, [this](const QUuid &, const QUuid &media) {
        if (media == m_media)
            refresh();
    });
    // m_target is still empty at this point, so the combo has no selection; the default target is
    // chosen on first show.
    fillTargets();
    refresh();
}

// --- State ---------------------------------------------------------------------

void TranslateSheet::fillTargets()
{
    // Without the block, clear() and the first addItem would emit currentIndexChanged, so
    // setTarget would jump to the first item or to an empty code and reset the availability
    // answer.
    const QSignalBlocker block(m_targets);
    m_targets->clear();
    const std::optional<MediaItem> item = m_store.media(m_project, m_media);
    // The candidates depend on the transcript, which is nullopt when the media or its transcript
    // is missing, and on the controller's supported list.
    for (const QString &code : TranslationController::targets(item ? item->transcript : std::nullopt,
                                                              m_controller.supported()))
        m_targets->addItem(TranslationController::name(code), code);
    // findData returns -1 when m_target is empty or no longer offered. The combo then shows
    // nothing, but m_target itself is kept.
    m_targets->setCurrentIndex(m_targets->findData(m_target));
}

void TranslateSheet::setTarget(const QString &code)
{
    // Skips a second availability query when the combo echoes a code that is already set.
    if (code == m_target)
        return;
    m_target = code;
    {
        // Keeps the combo in step when the target is set from code, without re-entering this
        // method through currentIndexChanged.
        const QSignalBlocker block(m_targets);
        m_targets->setCurrentIndex(m_targets->findData(code));
    }
    // The previous pair's status says nothing of the new one.
    m_availability.reset();
    // refresh runs first so the availability row hides and Translate is disabled at once; the
    // answer arrives later through askAvailability.
    refresh();
    askAvailability();
}

bool TranslateSheet::canTranslate() const
{
    // A missing answer (still being asked, or never asked because the target is empty or
    // unsupported) counts as not translatable.
    return !m_target.isEmpty() && !m_controller.isRunning() && m_availability
           && m_availability->status == TranslationAvailability::Status::Installed;
}

QString TranslateSheet::availabilityText(const TranslationAvailability &a)
{
    switch (a.status) {
    case TranslationAvailability::Status::Installed: {
        QString text = L::tr(QStringLiteral("Langues installées : fonctionne hors ligne"),
                             QStringLiteral("Languages installed: works offline"));
        if (!a.pivot.isEmpty())
            text += L::tr(QStringLiteral(" · langue relais : %1").arg(TranslationLanguages::name(a.pivot).toLower()),
                          QStringLiteral(" · via %1").arg(TranslationLanguages::name(a.pivot)));
        return text;
    }
    case TranslationAvailability::Status::ToInstall: {
        const bool one = a.packages.size() == 1;
        return L::tr(QStringLiteral("Paire de langues à installer : ") + (one ? QStringLiteral("paquet ")
                                                                             : QStringLiteral("paquets ")),
                     QStringLiteral("Language pair to install: ") + (one ? QStringLiteral("package ")
                                                                          : QStringLiteral("packages ")))
               + a.packages.join(QStringLiteral(", "));
    }
    case TranslationAvailability::Status::Unsupported:
        // Unsupported reaches the shared message below, which also covers any status the switch
        // does not list.
        break;
    }
    return L::tr(QStringLiteral("Cette paire de langues n'est pas prise en charge"),
                 QStringLiteral("This language pair isn't supported"));
}

void TranslateSheet::refresh()
{
    // The transcript is read again from the store on every call, so the source line hides as soon
    // as the media has no transcript.
    const std::optional<MediaItem> item = m_store.media(m_project, m_media);
    const std::optional<Transcript> transcript = item ? item->transcript : std::nullopt;
    m_source->setVisible(transcript.has_value());
    if (transcript)
        m_source->setText(L::tr(QStringLiteral("Langue d'origine : "), QStringLiteral("Source language: "))
                          + languageName(transcript->language));

    if (m_availability && !m_availabilityShown) {
        // Once shown, the line keeps its place while the next target's
        // status is asked: the dialog keeps its size and place.
        m_availabilityShown = true;
        QSizePolicy policy = m_availabilityRow->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        m_availabilityRow->setSizePolicy(policy);
    }
    // Between targets m_availability is empty, so the row hides. After the first answer it still
    // keeps its height.
    m_availabilityRow->setVisible(m_availability.has_value());
    if (m_availability) {
        using Status = TranslationAvailability::Status;
        const Status status = m_availability->status;
        // Colour and symbol share one mapping: installed gives the success colour and a check,
        // to-install gives orange and a down arrow, and anything else gives the error colour and a
        // cross.
        const ThemeColor color = status == Status::Installed   ? Theme::success
                                 : status == Status::ToInstall ? Theme::orange
                                                               : Theme::errorText;
        m_availabilityIcon->setSymbol(status == Status::Installed   ? QStringLiteral("checkmark.circle")
                                      : status == Status::ToInstall ? QStringLiteral("arrow.down.circle")
                                                                    : QStringLiteral("xmark.circle"));
        m_availabilityIcon->setColor(color);
        setLabelColor(m_availabilityText, color);
        m_availabilityText->setText(availabilityText(*m_availability));
    }

    const bool running = m_controller.isRunning();
    m_progressRow->setVisible(running);
    // Clamping keeps bar and text in range. The percent truncates: 0.4567 gives a bar value of 456
    // and "45 %".
    const double progress = std::clamp(m_controller.progress(), 0.0, 1.0);
    m_progress->setValue(int(progress * 1000));
    m_percent->setText(QStringLiteral("%1 %").arg(qint64(std::trunc(progress * 100))));
    // The error line shows only while the controller holds an error, and its text is emptied
    // otherwise.
    m_error->setVisible(m_controller.error().has_value());
    m_error->setText(m_controller.error().value_or(QString()));

    // This one flag drives the checkbox, the remove button and the Translate label.
    const bool translated = transcript && transcript->hasTranslation();
    m_show->setVisible(translated);
    {
        const QSignalBlocker block(m_show); // the setting may have changed elsewhere
        // The block keeps this re-sync from writing the setting back and relaying the editor text.
        m_show->setChecked(m_settings.showTranslation());
    }
    m_remove->setVisible(translated);
    m_translate->setText(translated ? L::tr(QStringLiteral("Retraduire"), QStringLiteral("Translate again"))
                                    : L::tr(QStringLiteral("Traduire"), QStringLiteral("Translate")));
    // Enabled last, once all the state it reads is current.
    m_translate->setEnabled(canTranslate());
}

// --- Tasks -------------------------------------------------------------------------

void TranslateSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first show picks a default, so showing the dialog again does not override the
    // user's choice. The coroutine is started here and not awaited.
    if (!m_started) {
        m_started = true;
        pickDefaultTarget();
    }
}

QCoro::Task<void> TranslateSheet::pickDefaultTarget()
{
    // The dialog can be destroyed while loadSupported is pending, so after resuming all access
    // goes through the guarded pointer.
    QPointer<TranslateSheet> self(this);
    co_await m_controller.loadSupported();
    // Stops if the dialog is gone or a target was chosen while the list loaded.
    if (!self || !self->m_target.isEmpty())
        co_return;
    const std::optional<MediaItem> item = self->m_store.media(self->m_project, self->m_media);
    const std::optional<Transcript> transcript = item ? item->transcript : std::nullopt;
    // setTarget then asks about the chosen pair's availability.
    self->setTarget(TranslationController::defaultTarget(
        transcript, TranslationController::targets(transcript, self->m_controller.supported())));
}

QCoro::Task<void> TranslateSheet::askAvailability()
{
    // Empty or unsupported targets get no query. The answer stays reset, so the row stays hidden
    // and Translate stays disabled.
    if (m_target.isEmpty() || !m_controller.supported().contains(m_target))
        co_return;
    QPointer<TranslateSheet> self(this);
    // Choosing A and then B gives serials 1 and 2. If A's answer comes back after B's, it finds
    // serial 2 and is dropped.
    const quint64 serial = ++m_askSerial;
    const std::optional<MediaItem> item = m_store.media(m_project, m_media);
    // When there is no transcript, "?" is sent as the source language.
    const QString source = item && item->transcript ? item->transcript->language : QStringLiteral("?");
    const TranslationAvailability answer = co_await m_controller.status(source, m_target);
    // A later target's question wins.
    if (!self || self->m_askSerial != serial)
        co_return;
    // The answer is stored before refresh so that both the row and canTranslate see it.
    self->m_availability = answer;
    self->refresh();
}

// --- Actions -------------------------------------------------------------------------

void TranslateSheet::translate()
{
    // The same check as the button's enabled state, so the Return key and direct callers cannot
    // start a run that the button would refuse.
    if (!canTranslate())
        return;
    m_controller.start(m_project, m_media, m_target);
}

void TranslateSheet::removeTranslation()
{
    m_controller.remove(m_project, m_media);
    // The editor reloads so removed translations disappear from it. refresh then hides the
    // checkbox and remove button and relabels Translate.
    m_editor.reloadText();
    refresh();
}

void TranslateSheet::keyPressEvent(QKeyEvent *event)
{
    // Return does nothing while Translate is disabled.
    if (!handleDialogKey(event, [this] { reject(); }, [this] { translate(); }))
        QDialog::keyPressEvent(event);
}
