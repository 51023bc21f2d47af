#include "EditorFixture.h"
#include "Pixels.h"

#include "ui/editor/TranscriptTextView.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>

// Keycap emoji (1️⃣ #️⃣ *️⃣) in the editor's translation lines, as the view
// draws them: the frame of a keycap reaches out of its character's advance,
// and the spaces beside it keep that room, so that its ink stands clear of
// the words on both sides ("Press 1️⃣ now", never "Press[1]now"); amid
// right-to-left words a keycap of # or * stays in its frame.

namespace {

struct KeycapLineFixture : EditorFixture {
    std::unique_ptr<TranscriptTextView> view;

    void SetUp() override
    {
        EditorFixture::SetUp();
        // Large enough that a pixel of rounding is no part of the room.
        settings->setValue(QStringLiteral("editorFontSize"), 30);
        store->mutateMedia(project, first, false, [](MediaItem &item) {
            item.transcript->paragraphs[0].translation = QList<TranslatedSentence>{
                {1.0, 3.4, QStringLiteral("Press 1\uFE0F\u20E3 now, #\uFE0F\u20E3 then.")}};
            item.transcript->paragraphs[1].translation = QList<TranslatedSentence>{
                {5.0, 6.0, QStringLiteral("שלום 2\uFE0F\u20E3 עולם ו *\uFE0F\u20E3 סוף.")}};
        });
        makeProxy(first);
        view = std::make_unique<TranscriptTextView>(editor.get());
        view->resize(1200, 600);
        view->show();
        editor->open(project, first);
    }

    void TearDown() override
    {
        view.reset();
        EditorFixture::TearDown();
    }
};

// The run of columns of `image` holding ink of the text (other than the
// background) between rows top and bottom that holds column `middle`, and
// the blank columns on either side of it up to the next ink.
using Columns = pixels::InkRun;

Columns inkAround(const QImage &image, const QRect &rows, int middle, QRgb background)
{
    auto inked = [&](int x) {
        if (x < 0 || x >= image.width())
            return false;
        for (int y = std::max(0, rows.top()); y <= std::min(image.height() - 1, rows.bottom()); ++y) {
            const QRgb c = image.pixel(x, y);
            if (std::abs(qRed(c) - qRed(background)) + std::abs(qGreen(c) - qGreen(background))
                    + std::abs(qBlue(c) - qBlue(background))
                > 90)
                return true;
        }
        return false;
    };
    return pixels::inkRunAround(image.width(), middle, inked);
}

// The width of the ink of `text` drawn alone in `font`.
int inkWidthAlone(const QString &text, const QFont &font)
{
    QImage image(400, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(100, 120), text);
    }
    const Columns ink = inkAround(image, image.rect(), 100 + int(QFontMetricsF(font).horizontalAdvance(text.left(1)) / 2),
                                  qRgb(255, 255, 255));
    return ink.right - ink.left + 1;
}

} // namespace

TEST_F(KeycapLineFixture, KeycapFramesInATranslationLineLeaveTheSpacesBesideThemClear)
{
    const QString text = editor->document()->toRawText();
    const QImage image = view->viewport()->grab().toImage();
    ASSERT_FALSE(image.isNull());
    image.save(QStringLiteral(PALOMET_BINARY_DIR "/editor-keycaps.png"));
    const QRgb background = image.pixel(image.width() - 5, image.height() - 5);
    // Left to right, and amid right-to-left words.
    for (const QString &keycap : {QStringLiteral("1\uFE0F\u20E3"), QStringLiteral("#\uFE0F\u20E3"),
                                  QStringLiteral("2\uFE0F\u20E3"), QStringLiteral("*\uFE0F\u20E3")}) {
        SCOPED_TRACE(keycap.toStdString());
        const qsizetype at = text.indexOf(keycap);
        ASSERT_GE(at, 0);
        QTextCursor cursor(editor->document());
        cursor.setPosition(int(at) + 1);
        const QFont font = cursor.charFormat().font();
        const double space = QFontMetricsF(font).horizontalAdvance(u' ');
        const QList<QRectF> rects = view->rangeRects({at, 1});
        ASSERT_EQ(rects.size(), 1);
        const QRect box = rects.first().toAlignedRect();
        const Columns ink = inkAround(image, box, box.center().x(), background);
        // Its own ink only: the frame around its character, as wide as the
        // frame drawn alone.
        EXPECT_NEAR(ink.right - ink.left + 1, inkWidthAlone(keycap, font), 2);
        EXPECT_GE(ink.blankLeft, 0.5 * space) << "space " << space;
        EXPECT_GE(ink.blankRight, 0.5 * space) << "space " << space;
    }
}
