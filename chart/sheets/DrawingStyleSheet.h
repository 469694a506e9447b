#pragma once

// The sheet that restyles the selected drawing. It keeps nothing: it reads the
// selection from the chart model and writes every edit back at once. Its own
// frame: 380 pt wide, 420 to 640 pt high, one scrolling column whose first
// row holds the title (following the selection) and "Done".

#include "chart/model/DrawTool.h"
#include "chart/model/Drawing.h"
#include "design/detail/SheetParts.h"

#include <QString>

#include <array>
#include <functional>
#include <optional>

class QLabel;

namespace VLDesign {
class VLScroll;
}

namespace velmo::chart {

class ChartViewModel;

namespace drawingstyle {

// What the controls show while nothing is selected.
DrawStyle fallbackStyle();

struct Sections {
    QString title;
    bool text = false;      // label card and font card
    bool thickness = true;  // thickness and Dashed
    bool fill = false;      // fill card
};
Sections sectionsFor(std::optional<DrawTool> tool);

inline constexpr std::array<std::uint32_t, 7> swatches{0x2F6FEB, 0x16C784, 0xF6465D, 0xE6B23A,
                                                      0x8E7BFF, 0xFFFFFF, 0x0B1020};
inline constexpr int maxTextLength = 60;
// What a swatch reads as to assistive technology, in the order above.
inline constexpr std::array<const char*, 7> swatchNames{"Blue", "Green", "Red", "Gold", "Violet", "White", "Black"};

// "2.0": one decimal, locale-independent.
QString thicknessText(double width);
// Value × 100 truncated toward zero, then "%"; never fails on odd stored values.
QString percentText(double value);
// (size, or 12) truncated toward zero, then " px".
QString fontSizeText(std::optional<double> size);
// The slider's value rounded half away from zero.
double fontSizeFromSlider(double value);
// The text a drawing keeps: its first 60 user-perceived characters.
QString cutText(const QString& text);

} // namespace drawingstyle

// The preview strip: the stroke as the chart draws it, or the text sample.
class DrawingPreview : public QWidget {
public:
    explicit DrawingPreview(QWidget* parent = nullptr);
    void show(const DrawStyle& style, bool isText, const QString& text);
    const DrawStyle& style() const { return m_style; }
    // The dash pattern in points, empty when solid.
    QList<qreal> dashPoints() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DrawStyle m_style;
    bool m_isText = false;
    QString m_text;
};

class DrawingStyleSheet : public VLDesign::detail::Card {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 380;
    static constexpr int minimumSheetHeight = 420;
    static constexpr int maximumSheetHeight = 640;

    DrawingStyleSheet(ChartViewModel& chart, std::function<void()> dismiss, QWidget* parent = nullptr);

    // The header's title: "Text Style" or "Drawing Style", for the drawing selected now.
    QString title() const;
    QAbstractButton* doneButton() const { return m_done; }
    VLDesign::VLScroll* scroll() const { return m_scroll; }

    VLDesign::Shadow shadow() const override;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    DrawingPreview* preview() const { return m_preview; }
    // The style the controls show: the selected drawing's, else the fallback.
    DrawStyle style() const;
    void writeStyle(const DrawStyle& style);
    void writeText(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    ChartViewModel& m_chart;
    QWidget* m_column = nullptr;
    VLDesign::VLScroll* m_scroll = nullptr;
    QLabel* m_title = nullptr;
    QAbstractButton* m_done = nullptr;
    DrawingPreview* m_preview = nullptr;
    std::vector<std::function<void()>> m_updaters;
};

} // namespace velmo::chart
