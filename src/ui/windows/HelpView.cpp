/*
 * Builds the help window's content: a header with a search field and an export button, above a
 * QTextBrowser that holds the manual. load() fills the page through HelpPages for the interface
 * language and the current appearance, and clears any search marks. It runs at construction, on
 * each programmatic show and on palette changes while the view is visible. Edits in the search
 * field go to the model and to HelpSearch::apply, whose match count is kept for matchCount(). The
 * export asks the picker for a path, writes through the model and reports the outcome in this
 * window.
 */
#include "ui/windows/HelpView.h"

#include "base/L.h"
#include "base/ToastCenter.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/SymbolView.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ToastOverlay.h"
#include "ui/shell/TextLabel.h"
#include "ui/shell/WindowRegistry.h"
#include "ui/windows/HelpModel.h"
#include "ui/windows/HelpPages.h"
#include "ui/windows/HelpSearch.h"
#include "ui/windows/SmoothPictures.h"
#include "ui/windows/Surface.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScreen>
#include <QMessageBox>
#include <QShowEvent>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// The default save picker is a modal dialog over the active window. It accepts either case of the
// extension and appends .pdf when the typed name has none; it returns nullopt on cancel or on an
// empty selection.
std::optional<QString> pickSavePath(const QString &proposedName)
{
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({QStringLiteral("PDF (*.pdf *.PDF)")});
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.selectFile(proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace

// An empty picker falls back to the file dialog above. The toast centre is made first because the
// overlay created at the end of the constructor shows its toasts.
HelpView::HelpView(HelpModel &model, SavePicker pickSave, QWidget *parent)
    : QWidget(parent), m_model(model), m_toasts(new ToastCenter({}, this)),
      m_pickSave(pickSave ? std::move(pickSave) : pickSavePath)
{
    fitMinimumToScreen();
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    auto *header = new Surface(Theme::surface);
    auto *h = new QHBoxLayout(header);
    h->setContentsMargins(12, 12, 12, 12);
    h->setSpacing(10);
    h->addWidget(new SymbolView(QStringLiteral("book"), 16, Theme::primary));
    h->addWidget(new TextLabel(L::tr(QStringLiteral("Manuel d'utilisation"), QStringLiteral("User manual")),
                               Font::lato(16, QFont::Bold), Theme::text));
    h->addStretch(1);

    auto *box = new FillBox({std::nullopt, 1.0, Theme::border, 1.0, 0, 8});
    auto *boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(10, 6, 10, 6);
    boxRow->setSpacing(6);
    boxRow->addWidget(new SymbolView(QStringLiteral("magnifyingglass"), 13, Theme::muted));
    m_search = new QLineEdit(m_model.query());
    m_search->setFrame(false);
    m_search->setFixedWidth(220);
    m_search->setPlaceholderText(L::tr(QStringLiteral("Rechercher un mot-clé…"), QStringLiteral("Search a keyword…")));
    m_search->setAccessibleName(L::tr(QStringLiteral("Rechercher un mot-clé"), QStringLiteral("Search a keyword")));
    // Transparent through the palette, not a style sheet: a style sheet fixes
    // the text colour of the appearance it was polished in.
    QPalette palette = m_search->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    m_search->setPalette(palette);
    // Only what the user types searches; the keyword shown on opening waits
    // for the next change.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_model.setQuery(text);
        // m_page is created further down in this constructor, and the constructor ends before any
        // edit can reach this lambda.
        m_matches = HelpSearch::apply(*m_page, text);
    });
    boxRow->addWidget(m_search);
    h->addWidget(box);

    m_export = new KitButton(ButtonStyle::Secondary, L::tr(QStringLiteral("Exporter en PDF"), QStringLiteral("Export as PDF")),
                             QStringLiteral("arrow.down.doc"));
    m_export->setObjectName(QStringLiteral("exportPDF"));
    connect(m_export, &KitButton::clicked, this, &HelpView::exportPDF);
    h->addWidget(m_export);
    v->addWidget(header);
    v->addWidget(new Divider);

    m_page = new QTextBrowser;
    m_page->setFrameShape(QFrame::NoFrame);
    m_page->setOpenExternalLinks(true);
    m_page->document()->setDocumentMargin(28);
    m_page->setFont(Font::lato(14));
    SmoothPictures::install(*m_page->document());
    v->addWidget(m_page, 1);
    // Over the page, at the window's bottom edge, as the main window's.
    new ToastOverlay(*m_toasts, this);
    // The page gets its content now, before the first show; that show is programmatic, so it loads
    // the page once more.
    load();
}

void HelpView::load()
{
    // A page read afresh carries no marks.
    m_page->setExtraSelections({});
    // The count goes with the marks, so matchCount() reads 0 until the next edit, even though the
    // search field keeps its text.
    m_matches = 0;
    HelpPages::load(*m_page->document(), m_model.helpDir(), HelpPages::pageFor(L::isFrench()), Theme::isDark());
}

void HelpView::fitMinimumToScreen()
{
    // 900 × 640 where the screen has room (a 1920 × 1080 screen at twice the
    // scale offers 960 × 540): never more than fits on it whole.
    const QScreen *on = screen() ? screen() : QGuiApplication::primaryScreen();
    const QSize wanted(900, 640);
    // When there is no screen at all, the wanted size is used unchanged.
    setMinimumSize(on ? WindowRegistry::fittedSize(wanted, on->availableGeometry()) : wanted);
}

bool HelpView::event(QEvent *event)
{
    // Moving to another screen recomputes the least size from that screen's available room.
    if (event->type() == QEvent::ScreenChangeInternal)
        fitMinimumToScreen();
    return QWidget::event(event);
}

void HelpView::changeEvent(QEvent *event)
{
    // A hidden view is not reloaded here, because its next show loads it anyway.
    QWidget::changeEvent(event);
    // A new appearance while the page is shown: its colours follow.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) && isVisible())
        load();
}

void HelpView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Shows coming from the window system, such as restoring a minimised window, are spontaneous;
    // they keep the page, its marks and its scroll position.
    if (!event->spontaneous())
        load();
}

void HelpView::exportPDF()
{
    const std::optional<QString> path = m_pickSave(HelpModel::suggestedFileName());
    // A cancelled picker ends the export with nothing written and nothing said.
    if (!path)
        return;
    const HelpModel::Export result = m_model.exportPDF(*path);
    if (result.ok) {
        m_toasts->show(L::tr(QStringLiteral("Manuel exporté en PDF"), QStringLiteral("Manual exported as PDF")));
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Warning, L::tr(QStringLiteral("Exporter en PDF"), QStringLiteral("Export as PDF")),
                                L::tr(QStringLiteral("Le manuel n'a pas pu être exporté."),
                                      QStringLiteral("The manual could not be exported.")),
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("exportFailed"));
    box->setInformativeText(result.error);
    // The box's message is shown as plain text and is never interpreted as rich text.
    box->setTextFormat(Qt::PlainText);
    // The box deletes itself when closed, and open() returns at once, leaving it window-modal over
    // this view.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
