// The ready content of the import dialog: format card, voice track,
// start timecode, language and speakers, and the proxy note.
#include "ui/importer/ImportSheet.h"

#include "app/StatusText.h"
#include "base/L.h"
#include "model/FrameRateLabel.h"
#include "model/Languages.h"
#include "pipeline/Proxy.h"
#include "pipeline/TrackAnalyzer.h"
#include "ui/importer/ImportWidgets.h"
#include "ui/kit/Badge.h"
#include "ui/kit/FieldLabel.h"
#include "ui/kit/Kit.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/ScreenFit.h"
#include "ui/kit/SymbolView.h"
#include "ui/kit/Theme.h"
#include "ui/kit/WheelGuard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Bounds for the ready body's scroll height in fitScroll: it never exceeds 520 and never drops
// below 120, even when the screen leaves less room.
constexpr int kMaxReadyHeight = 520;
constexpr int kMinReadyHeight = 120;

// Shared by the read-only timecode label and the typed field, so both read alike.
QFont sheetTimecodeFont()
{
    return Font::mono(16, QFont::DemiBold);
}

// Joined with " · ": the container, the codec label, width×height when a width is known (a missing
// height prints 0), the frame rate only for video with a known rate, then the duration.
QString formatLine(const SourceInfo &info)
{
    QStringList items{info.container, MediaProbe::codecLabel(info)};
    if (info.width)
        items << QStringLiteral("%1×%2").arg(*info.width).arg(info.height.value_or(0));
    if (info.videoCodec && info.rate)
        items << shownLabel(*info.rate);
    items << formatDuration(info.duration);
    return items.join(QStringLiteral(" · "));
}

// Each audio stream gives its codec label and channel count, e.g. two stereo streams read "2 audio
// tracks: <codec> 2ch, <codec> 2ch". The singular wording is used only for exactly one stream; no
// streams give "0 audio tracks: " with nothing after.
QString streamsLine(const SourceInfo &info)
{
    QStringList entries;
    for (const AudioStreamInfo &stream : info.audioStreams)
        entries << QStringLiteral("%1 %2ch").arg(TrackAnalyzer::codecLabel(stream.codec)).arg(stream.channels);
    const bool one = info.audioStreams.size() == 1;
    return QStringLiteral("%1 ").arg(info.audioStreams.size())
           + (one ? L::tr(QStringLiteral("piste audio : "), QStringLiteral("audio track: "))
                  : L::tr(QStringLiteral("pistes audio : "), QStringLiteral("audio tracks: ")))
           + entries.join(QStringLiteral(", "));
}

// A number as the interface language writes it: "29,97" in French, "29.97"
// in English; no more than two decimals, none that are zero.
QString shownNumber(double value)
{
    const QLocale locale = L::isFrench() ? QLocale(QLocale::French, QLocale::France)
                                         : QLocale(QLocale::English, QLocale::UnitedStates);
    QString text = locale.toString(value, 'f', 2);
    const QString point = locale.decimalPoint();
    // Two decimals, then trailing zeros and a bare decimal point are trimmed. For example, 25.0
    // gives "25.00", then "25.", then "25"; 23.976 rounds to "23.98".
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(point))
        text.chop(point.size());
    return text;
}

} // namespace

// Built only when the model has probe info, which formatCard and timecodeFieldRow dereference.
QWidget *ImportSheet::readyBody()
{
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("readyBody"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Resizable content with the horizontal bar off makes the content follow the viewport's width,
    // so long labels wrap instead of scrolling sideways.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFixedWidth(640 - 2 * 28);
    m_content = new QWidget(m_scroll);
    m_content->setAutoFillBackground(false);
    QVBoxLayout *column = stack(m_content, 18);
    column->addWidget(formatCard());
    // trackChoice returns null when there is neither a choice to make nor a selected track;
    // nothing is added then.
    if (QWidget *tracks = trackChoice())
        column->addWidget(tracks);
    column->addWidget(timecodeSection());
    column->addWidget(choiceMenus());
    column->addWidget(proxyNote());
    column->addStretch(1);
    m_scroll->setWidget(m_content);
    // Neither the content nor the viewport paints a background, so the dialog's surface shows
    // behind the choices.
    m_scroll->viewport()->setAutoFillBackground(false);
    // The dialog is as tall as its content, up to the scroll limit: follow
    // every change of the content's layout (rows shown or hidden).
    m_content->installEventFilter(this);
    return m_scroll;
}

void ImportSheet::fitScroll()
{
    if (!m_scroll)
        return;
    const int width = m_scroll->width();
    // The height the content wants at the scroll area's current width; heightForWidth accounts for
    // word-wrapped labels when the layout supports it.
    const int wanted = m_content->hasHeightForWidth() ? m_content->heightForWidth(width)
                                                      : m_content->sizeHint().height();
    // On a small screen (or at twice the scale) the choices scroll sooner,
    // so that the buttons below them stay on the screen.
    const QMargins margins = layout()->contentsMargins();
    // Everything around the body: the dialog's top and bottom margins, the two spacings between
    // header, body and footer, and the header's and footer's heights.
    const int around = margins.top() + margins.bottom() + 2 * layout()->spacing() + m_header->sizeHint().height()
                       + m_footer->sizeHint().height();
    // The screen's room minus that is the room for the body, clamped to 120..520. For example, a
    // room 700 high with 250 around gives min(520, 450) = 450; a room of 300 gives 50, which is
    // raised to 120.
    const int limit = std::max(kMinReadyHeight, std::min(kMaxReadyHeight, ScreenFit::room(this).height() - around));
    // A negative hint counts as 0; content taller than the limit scrolls.
    const int height = std::min(std::max(wanted, 0), limit);
    // A fixed height sets both minimum and maximum, so both are compared, and a matching height is
    // left untouched.
    if (m_scroll->height() != height || m_scroll->minimumHeight() != height)
        m_scroll->setFixedHeight(height);
}

bool ImportSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_content && event->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, &ImportSheet::fitScroll, Qt::QueuedConnection);
    return QDialog::eventFilter(watched, event);
}

QWidget *ImportSheet::formatCard()
{
    // Dereferenced unchecked: readyBody is only built when info is present.
    const SourceInfo &info = *m_model->info();
    auto *card = new RoundedPanel(Theme::success, 0.07, 14, m_content);
    card->setObjectName(QStringLiteral("formatCard"));
    QVBoxLayout *column = stack(card, 6);
    auto *title = new QHBoxLayout;
    title->setSpacing(8);
    title->addWidget(new SymbolView(QStringLiteral("checkmark.seal.fill"), 14, Theme::success, card));
    title->addWidget(themedLabel(L::tr(QStringLiteral("Format pris en charge"), QStringLiteral("Supported format")), 14,
                           Theme::text, card, QFont::Bold));
    title->addStretch(1);
    column->addLayout(title);
    QLabel *format = themedLabel(formatLine(info), 13, Theme::text2, card);
    format->setObjectName(QStringLiteral("formatLine"));
    format->setWordWrap(true);
    column->addWidget(format);
    QLabel *streams = themedLabel(streamsLine(info), 13, Theme::text2, card);
    streams->setObjectName(QStringLiteral("streamsLine"));
    streams->setWordWrap(true);
    column->addWidget(streams);
    return card;
}

QWidget *ImportSheet::trackChoice()
{
    auto *part = new QWidget(m_content);
    part->setObjectName(QStringLiteral("trackChoice"));
    // Distinct candidates get one row each, with choosing and listening sent to the model. The
    // rows are kept in m_rows so refreshTracks can mark the selected and the playing one.
    if (m_model->needsChoice()) {
        QVBoxLayout *column = stack(part, 8);
        column->addWidget(new FieldLabel(QStringLiteral("waveform"),
                                         L::tr(QStringLiteral("Sur quelle piste se trouve la voix à transcrire ?"),
                                               QStringLiteral("Which track carries the voice to transcribe?")),
                                         part));
        column->addWidget(themedLabel(L::tr(QStringLiteral("Les pistes sont différentes. Écoutez-les puis choisissez."),
                                      QStringLiteral("The tracks differ. Listen, then choose.")),
                                12, Theme::muted, part));
        for (const TrackCandidate &candidate : m_model->distinct()) {
            auto *row = new TrackRow(candidate, part);
            connect(row, &TrackRow::chosen, m_model.get(), &ImportModel::setSelectedTrack);
            connect(row, &TrackRow::listenClicked, m_model.get(), &ImportModel::togglePreview);
            column->addWidget(row);
            m_rows.append(row);
        }
        return part;
    }
    // No choice to make: show which track was picked, or nothing at all when none was.
    const std::optional<TrackCandidate> chosen = m_model->selectedCandidate();
    if (!chosen) {
        // Deleted at once, since it was already parented to m_content and would otherwise stay as
        // an unused child.
        delete part;
        return nullptr;
    }
    auto *row = new QHBoxLayout(part);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new SymbolView(QStringLiteral("waveform"), 13, Theme::primary, part));
    QString text = L::tr(QStringLiteral("Voix : "), QStringLiteral("Voice: ")) + TrackAnalyzer::label(chosen->choice);
    // Other tracks of the file, not the channels of its only one.
    if (m_model->info()->audioStreams.size() >= 2)
        text += L::tr(QStringLiteral(" (les autres pistes sont identiques ou silencieuses)"),
                      QStringLiteral(" (other tracks are identical or silent)"));
    QLabel *voice = themedLabel(text, 13, Theme::text2, part);
    voice->setObjectName(QStringLiteral("voiceLine"));
    voice->setWordWrap(true);
    row->addWidget(voice, 1);
    return part;
}

void ImportSheet::refreshTracks()
{
    // A row is selected when its choice ID equals the model's selected track, and playing when it
    // equals the model's playing one. Outside the ready body m_rows is empty and nothing happens.
    for (TrackRow *row : std::as_const(m_rows))
        row->setState(row->choiceID() == m_model->selectedTrack(), m_model->playing() == row->choiceID());
}

QWidget *ImportSheet::timecodeSection()
{
    // Holds two alternatives, the read-only row and the typed part; refreshTimecode shows exactly
    // one of them, following the model's tcFromSource.
    auto *part = new QWidget(m_content);
    part->setObjectName(QStringLiteral("timecodeSection"));
    QVBoxLayout *column = stack(part, 8);
    column->addWidget(new FieldLabel(QStringLiteral("clock"),
                                     L::tr(QStringLiteral("Timecode de début"), QStringLiteral("Start timecode")), part));

    // Read from the source: shown, not editable.
    m_readOnlyRow = new QWidget(part);
    m_readOnlyRow->setObjectName(QStringLiteral("readOnlyRow"));
    auto *fixed = new QHBoxLayout(m_readOnlyRow);
    fixed->setContentsMargins(0, 0, 0, 0);
    fixed->setSpacing(8);
    m_readOnlyTc = Kit::plainLabel(QString(), m_readOnlyRow);
    m_readOnlyTc->setObjectName(QStringLiteral("readOnlyTc"));
    m_readOnlyTc->setFont(sheetTimecodeFont());
    fixed->addWidget(m_readOnlyTc);
    fixed->addWidget(new Badge(L::tr(QStringLiteral("lu dans la source"), QStringLiteral("read from source")),
                               Theme::success, m_readOnlyRow));
    // Kept as a plain QWidget pointer; refreshTimecode casts it back to Badge to write the model's
    // rate into it.
    auto *rateBadge = new Badge(QString(), Theme::text2, m_readOnlyRow);
    m_rateBadge = rateBadge;
    fixed->addWidget(rateBadge);
    fixed->addStretch(1);
    auto *change = new KitButton(ButtonStyle::Ghost, L::tr(QStringLiteral("Modifier"), QStringLiteral("Change")),
                                 QString(), m_readOnlyRow);
    change->setObjectName(QStringLiteral("change"));
    // The switch to the typed part goes through the model; no row is hidden here directly.
    connect(change, &QAbstractButton::clicked, this, [this] { m_model->setTcFromSource(false); });
    fixed->addWidget(change);
    column->addWidget(m_readOnlyRow);

    // Typed.
    m_editPart = new QWidget(part);
    m_editPart->setObjectName(QStringLiteral("editPart"));
    QVBoxLayout *edit = stack(m_editPart, 8);
    m_sourceRow = new QWidget(m_editPart);
    m_sourceRow->setObjectName(QStringLiteral("sourceRow"));
    auto *source = new QHBoxLayout(m_sourceRow);
    source->setContentsMargins(0, 0, 0, 0);
    source->setSpacing(8);
    m_sourceText = themedLabel(QString(), 12, Theme::text2, m_sourceRow);
    m_sourceText->setObjectName(QStringLiteral("sourceText"));
    source->addWidget(m_sourceText);
    auto *useIt = new KitButton(ButtonStyle::Ghost, L::tr(QStringLiteral("Utiliser celui-ci"), QStringLiteral("Use it")),
                                QString(), m_sourceRow);
    useIt->setObjectName(QStringLiteral("useIt"));
    // Only reachable when the source has a start timecode, since refreshTimecode hides this row
    // otherwise.
    connect(useIt, &QAbstractButton::clicked, m_model.get(), &ImportModel::useSourceStart);
    source->addWidget(useIt);
    source->addStretch(1);
    edit->addWidget(m_sourceRow);
    // Its text is set in refreshTimecode, depending on whether the source has a timecode.
    m_prompt = themedLabel(QString(), 12, Theme::orange, m_editPart);
    m_prompt->setObjectName(QStringLiteral("prompt"));
    edit->addWidget(m_prompt);
    edit->addWidget(timecodeFieldRow());
    column->addWidget(m_editPart);
    return part;
}

QWidget *ImportSheet::timecodeFieldRow()
{
    auto *part = new QWidget(m_editPart);
    auto *row = new QHBoxLayout(part);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_field = new QLineEdit(part);
    m_field->setObjectName(QStringLiteral("tcField"));
    m_field->setPlaceholderText(QStringLiteral("00:00:00:00"));
    m_field->setFont(sheetTimecodeFont());
    m_field->setFrame(false);
    m_field->setTextMargins(10, 10, 10, 10);
    m_field->setFixedWidth(170);
    // Typing updates the model; Return is left to the dialog (Start).
    connect(m_field, &QLineEdit::textEdited, m_model.get(), &ImportModel::setTc);
    row->addWidget(m_field);

    // Video with a steady rate shows the detected rate and a drop-frame box (visible only when the
    // rate offers it). Sound alone, or a variable rate, gets a menu of preset rates instead.
    if (m_model->info()->videoCodec && !m_model->variableRate()) {
        m_detectedRate = themedLabel(QString(), 13, Theme::text2, part);
        m_detectedRate->setObjectName(QStringLiteral("detectedRate"));
        row->addWidget(m_detectedRate);
        m_dropFrame = new QCheckBox(QStringLiteral("Drop frame"), part);
        m_dropFrame->setObjectName(QStringLiteral("dropFrame"));
        m_dropFrame->setFont(Font::lato(13));
        connect(m_dropFrame, &QCheckBox::toggled, this, [this](bool on) {
            // Copies the model's current rate and changes only its drop-frame flag.
            FrameRate rate = m_model->rate();
            rate.dropFrame = on;
            m_model->setRate(rate);
        });
        row->addWidget(m_dropFrame);
    } else {
        auto *menu = new QWidget(part);
        menu->setFixedWidth(230);
        auto *inner = new QHBoxLayout(menu);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->setSpacing(8);
        inner->addWidget(themedLabel(L::tr(QStringLiteral("Cadence"), QStringLiteral("Rate")), 13, Theme::text, menu));
        m_rateMenu = new QComboBox(menu);
        m_rateMenu->setObjectName(QStringLiteral("rateMenu"));
        m_rateMenu->setFont(Font::lato(13));
        WheelGuard::install(m_rateMenu); // the view scrolls
        for (const FrameRate &rate : FrameRate::presets())
            m_rateMenu->addItem(shownLabel(rate));
        // activated fires only on a user's pick, so refreshTimecode's setCurrentIndex does not
        // write back. The index is checked against the preset list before it is used.
        connect(m_rateMenu, &QComboBox::activated, this, [this](int index) {
            if (index >= 0 && index < FrameRate::presets().size())
                m_model->setRate(FrameRate::presets().at(index));
        });
        inner->addWidget(m_rateMenu, 1);
        row->addWidget(menu);
    }
    row->addStretch(1);
    // A steady rate returns the row as it is; a variable rate wraps it with a note beneath.
    if (!m_model->variableRate())
        return part;
    // An uneven picture: say so, under the choice of its rate.
    auto *withNote = new QWidget(m_editPart);
    QVBoxLayout *column = stack(withNote, 6);
    // Moved from m_editPart into the wrapper, so the wrapper is what the caller adds.
    part->setParent(withNote);
    column->addWidget(part);
    const QString average =
        m_model->averageRate() ? shownNumber(*m_model->averageRate()) : QStringLiteral("?");
    QLabel *note = themedLabel(
        L::tr(QStringLiteral("La cadence de ce film varie (%1 images par seconde en moyenne) : choisissez celle à "
                             "laquelle le compter. Le proxy est fait à cette cadence.")
                  .arg(average),
              QStringLiteral("This film's frame rate varies (%1 frames per second on average): choose the rate to "
                             "count it at. The proxy is made at that rate.")
                  .arg(average)),
        12, Theme::text2, withNote);
    note->setObjectName(QStringLiteral("variableRateNote"));
    note->setWordWrap(true);
    column->addWidget(note);
    return withNote;
}

void ImportSheet::refreshTimecode()
{
    // Null outside a ready body with info; Start is then the only thing refreshed.
    if (m_readOnlyRow) {
        const ImportModel &m = *m_model;
        const bool fromSource = m.tcFromSource();
        m_readOnlyRow->setVisible(fromSource);
        m_editPart->setVisible(!fromSource);
        m_readOnlyTc->setText(m.tc());
        static_cast<Badge *>(m_rateBadge)->setText(shownLabel(m.rate()));
        const std::optional<QString> source = m.sourceStart();
        m_sourceRow->setVisible(source.has_value());
        if (source)
            m_sourceText->setText(L::tr(QStringLiteral("Timecode de la source : "), QStringLiteral("Source timecode: "))
                                  + *source);
        m_prompt->setText(source ? L::tr(QStringLiteral("Entrez le timecode de début à utiliser :"),
                                         QStringLiteral("Enter the start timecode to use:"))
                                 : L::tr(QStringLiteral("Aucun timecode trouvé dans ce fichier. Entrez le timecode de "
                                                        "début :"),
                                         QStringLiteral("No timecode found in this file. Enter the start timecode:")));
        // Written only when it differs, so an edit the model keeps unchanged leaves the cursor
        // where the user put it.
        if (m_field->text() != m.tc())
            m_field->setText(m.tc());
        m_field->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 8px; background: %2; "
                                              "color: %3; }")
                                   .arg((m.tcParses() ? Theme::border() : Theme::rose()).name(),
                                        Theme::surface().name(), Theme::text().name()));
        m_field->setProperty("valid", m.tcParses());
        if (m_detectedRate)
            m_detectedRate->setText(L::tr(QStringLiteral("Cadence détectée : "), QStringLiteral("Detected rate: "))
                                    + shownLabel(m.rate()));
        // The blockers stop synced values from being taken as user changes: a blocked toggle does
        // not call setRate again.
        if (m_dropFrame) {
            m_dropFrame->setVisible(m.rate().offersDropFrame());
            const QSignalBlocker block(m_dropFrame);
            m_dropFrame->setChecked(m.rate().dropFrame);
        }
        if (m_rateMenu) {
            const QSignalBlocker block(m_rateMenu);
            // A rate that is not among the presets gives index −1, which leaves the menu with no
            // selection.
            m_rateMenu->setCurrentIndex(int(FrameRate::presets().indexOf(m.rate())));
        }
        // Rows shown or hidden above change the content's height.
        fitScroll();
    }
    // Start depends on whether the timecode parses, so it is refreshed after every timecode
    // change, in any phase.
    refreshStart();
}

QWidget *ImportSheet::choiceMenus()
{
    auto *part = new QWidget(m_content);
    auto *row = new QHBoxLayout(part);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(18);

    auto *languageColumn = new QVBoxLayout;
    languageColumn->setSpacing(8);
    languageColumn->addWidget(new FieldLabel(QStringLiteral("globe"),
                                             L::tr(QStringLiteral("Langue parlée"), QStringLiteral("Spoken language")),
                                             part));
    auto *language = new QComboBox(part);
    language->setObjectName(QStringLiteral("languageMenu"));
    language->setFont(Font::lato(13));
    language->setFixedWidth(250);
    WheelGuard::install(language);
    for (const TranscriptionLanguage &l : transcriptionLanguages())
        language->addItem(L::isFrench() ? l.fr : l.en, l.code);
    // A language code not in the list makes findData return −1, and the first entry is selected
    // instead.
    language->setCurrentIndex(std::max(0, language->findData(m_model->language())));
    // Connected after the initial selection, so setting it does not write to the model.
    connect(language, &QComboBox::currentIndexChanged, this,
            [this, language](int index) { m_model->setLanguage(language->itemData(index).toString()); });
    languageColumn->addWidget(language);
    row->addLayout(languageColumn);

    auto *speakerColumn = new QVBoxLayout;
    speakerColumn->setSpacing(8);
    speakerColumn->addWidget(new FieldLabel(QStringLiteral("person.2"),
                                            L::tr(QStringLiteral("Nombre de locuteurs"),
                                                  QStringLiteral("Number of speakers")),
                                            part));
    auto *speakers = new QComboBox(part);
    speakers->setObjectName(QStringLiteral("speakerMenu"));
    speakers->setFont(Font::lato(13));
    speakers->setFixedWidth(220);
    WheelGuard::install(speakers);
    // Item data is 0 for automatic detection, −1 for later, then 1 to 8 for a fixed count; this
    // value is what setSpeakerCount receives.
    speakers->addItem(L::tr(QStringLiteral("Détection automatique"), QStringLiteral("Detect automatically")), 0);
    speakers->addItem(L::tr(QStringLiteral("Plus tard (transcrire d'abord)"), QStringLiteral("Later (transcribe first)")),
                      -1);
    for (int n = 1; n <= 8; ++n)
        speakers->addItem(QString::number(n), n);
    // A count not in the menu falls back to the first entry, automatic detection.
    speakers->setCurrentIndex(std::max(0, speakers->findData(int(m_model->speakerCount()))));
    connect(speakers, &QComboBox::currentIndexChanged, this,
            [this, speakers](int index) { m_model->setSpeakerCount(speakers->itemData(index).toInt()); });
    speakerColumn->addWidget(speakers);
    row->addLayout(speakerColumn);
    row->addStretch(1);
    return part;
}

QWidget *ImportSheet::proxyNote()
{
    // What is built: sound alone becomes an AAC copy, with no picture; a
    // picture keeps its own height up to the proxy's (576 lines stay 576).
    const std::optional<SourceInfo> &info = m_model->info();
    // The proxy's picture height comes from Proxy::pictureHeight; when no positive height is
    // known, only the codec is named.
    const QString video = info && info->height && *info->height > 0
                              ? QStringLiteral("H.265 %1p").arg(Proxy::pictureHeight(*info->height))
                              : QStringLiteral("H.265");
    const QString text =
        info && !info->videoCodec
            ? L::tr(QStringLiteral("Un proxy audio AAC sera créé et gardé sur cet ordinateur : vous pourrez continuer à "
                                   "travailler même si le disque source est débranché."),
                    QStringLiteral("An AAC audio proxy is created and kept on this computer, so you can keep working "
                                   "even when the source drive is unplugged."))
            : L::tr(QStringLiteral("Un proxy %1 avec audio AAC sera créé et gardé sur cet ordinateur, "
                                   "avec le timecode et la cadence d'origine : vous pourrez continuer à "
                                   "travailler même si le disque source est débranché."),
                    QStringLiteral("An %1 proxy with AAC audio is created and kept on this computer, "
                                   "with the original timecode and frame rate, so you can keep working even "
                                   "when the source drive is unplugged."))
                  .arg(video);
    QLabel *note = themedLabel(text, 12, Theme::muted, m_content);
    note->setObjectName(QStringLiteral("proxyNote"));
    note->setWordWrap(true);
    return note;
}
