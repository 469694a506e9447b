// Kept text lines copy exactly the pixels drawText makes: at whole and
// fractional positions, over a plain and a hovered ground, in the fonts the
// tables use, at scale 1 and 2, into both opaque image formats, in whole
// paints and in paints clipped to a few rectangles.
#include "design/Fonts.h"
#include "design/TextImages.h"

#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Paints rows of three text cells. Each cell is drawn from a kept TextImages copy when one fits,
// and with drawText otherwise. The number of copied cells is counted, so a test can tell whether
// copying took place at all.
class Lines : public QWidget {
public:
    // The widget is exactly as large as the rows it paints: 300 by 288 for twelve rows. This
    // matches the region the test calls whole.
    explicit Lines(VLDesign::TextImages* images) : m_images(images) { resize(300, 24 * rowCount); }
    static constexpr int rowCount = 12;
    // Counts the cells that draw() filled from a kept image. The test resets it before each paint.
    int copied = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        static const QStringList texts = {"1.08412", "0.10", "EURUSD", "-12.50", "5 001.25", "0"};
        const QColor base(0x1e, 0x20, 0x24);
        const QColor hover(255, 255, 255, 18);
        QPainter p(this);
        p.fillRect(rect(), base);
        for (int row = 0; row < rowCount; ++row) {
            const QRectF r(0, row * 24, width(), 24);
            // Rows 1, 4, 7 and 10 get the translucent hover fill over the base, so copies are
            // checked over both grounds.
            const bool hovered = row % 3 == 1;
            if (hovered)
                p.fillRect(r, hover);
            // Odd rows use the regular font and even rows the bold one.
            const QFont& font = row % 2 ? m_regular : m_bold;
            p.setFont(font);
            // m_images points at two TextImages: the first serves the regular rows and the second
            // the bold ones. The test must build them in that order, or the font check below never
            // matches.
            VLDesign::TextImages& images = row % 2 ? m_images[0] : m_images[1];
            for (int cell = 0; cell < 3; ++cell) {
                p.setPen(cell == 1 ? QColor(0xe5, 0x48, 0x4d) : QColor(0xf2, 0xf2, 0xf2));
                // The text rotates with row and cell; row 2, cell 1 takes texts[3], "-12.50".
                const QString& text = texts[(row + cell) % texts.size()];
                // Fractional positions, as right-aligned cells give.
                const QPointF baseline(8 + cell * 96 + row * 0.37, r.top() + 15.3 + (row % 4) * 0.125);
                const QRectF room(cell * 96, r.top(), 96, 24);
                // A copy is tried only when the kept images were made for this row's font. draw
                // gets the base colour, plus the hover fill on hovered rows, and the cell as room.
                // When it returns false the cell falls back to drawText, so every paint is
                // complete either way.
                if (images.font() == font && images.draw(p, baseline, text, {base, hovered ? hover : QColor()}, room))
                    ++copied;
                else
                    p.drawText(baseline, text);
            }
        }
    }

private:
    VLDesign::TextImages* m_images;
    QFont m_regular = VLDesign::Font::monospacedDigit(VLDesign::Font::system(11.5));
    QFont m_bold = VLDesign::Font::monospacedDigit(VLDesign::Font::system(11, QFont::Bold));
};

// Renders the widget, clipped to region, into a fresh image pre-filled with black. The image is
// scale times the widget's size. Setting the device pixel ratio keeps painting in logical
// coordinates, so the region covers the same area at scale 2.
QImage paint(QWidget& widget, qreal scale, QImage::Format format, const QRegion& region)
{
    QImage image(widget.size() * scale, format);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::black);
    widget.render(&image, QPoint(), region, QWidget::RenderFlags());
    return image;
}

TEST(TextImages, CopiesShowWhatDrawTextShows)
{
    const QFont regular = VLDesign::Font::monospacedDigit(VLDesign::Font::system(11.5));
    const QFont bold = VLDesign::Font::monospacedDigit(VLDesign::Font::system(11, QFont::Bold));
    const QRegion whole(0, 0, 300, 24 * Lines::rowCount);
    const QRegion parts = QRegion(5, 0, 40, 200) + QRegion(100, 30, 150, 50) + QRegion(0, 250, 300, 20);
    for (const qreal scale : {1.0, 2.0}) {
        for (const QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32}) {
            for (const QRegion& region : {whole, parts}) {
                SCOPED_TRACE(testing::Message() << "scale " << scale << ", format " << int(format) << ", "
                                                << region.rectCount() << " rectangles");
                // TextImages built with a default QFont match neither row font. Every cell
                // therefore goes to drawText, and the result is the reference image.
                std::array<VLDesign::TextImages, 2> none{VLDesign::TextImages(QFont()), VLDesign::TextImages(QFont())};
                Lines plain(none.data());
                const QImage expected = paint(plain, scale, format, region);
                // Confirms that the reference really holds no copies.
                ASSERT_EQ(plain.copied, 0);

                std::array<VLDesign::TextImages, 2> images{VLDesign::TextImages(regular), VLDesign::TextImages(bold)};
                Lines kept(images.data());
                // The first paint sees each text, the second keeps it, the third copies what it kept.
                for (int pass = 0; pass < 3; ++pass) {
                    kept.copied = 0;
                    // Every pass must match the reference pixel for pixel, including the first
                    // two, in which nothing has been copied yet.
                    EXPECT_TRUE(paint(kept, scale, format, region) == expected) << "pass " << pass;
                }
                // Only the third pass's count survives the reset at the start of each pass, so
                // this shows that copies were actually drawn.
                EXPECT_GT(kept.copied, 0);
            }
        }
    }
}

} // namespace
