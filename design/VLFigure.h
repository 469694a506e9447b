#pragma once
// A caption over one headline value, as wide as offered, padded 14 pt left
// and right and 10 pt above and below. The value is one line in the display
// font with digits of equal width, in `tone` when set and the main text
// colour otherwise; too wide, it shrinks down to 0.6 of its size and is then
// cut short. The caption wraps.
#include <QColor>
#include <QWidget>
#include <optional>

#include "design/Palette.h"

namespace VLDesign {

class VLFigure : public QWidget {
    Q_OBJECT
public:
    static constexpr int horizontalPadding = 14;
    static constexpr int verticalPadding = 10;
    static constexpr int spacing = 4;
    static constexpr qreal minimumScale = 0.6;

    VLFigure(const QString& label, const QString& value, std::optional<QColor> tone = std::nullopt,
             QWidget* parent = nullptr);

    const QString& label() const { return m_label; }
    const QString& value() const { return m_value; }
    void setValue(const QString& value);
    std::optional<QColor> tone() const { return m_tone; }
    void setTone(std::optional<QColor> tone);

    QColor valueColor(const Palette& palette) const { return m_tone.value_or(palette.text()); }
    // The value's font fitted into `width`: the display font, scaled down to
    // no less than 0.6 of its size.
    QFont valueFont(qreal width) const;
    // The value as drawn into `width`, cut short only when 0.6 does not fit.
    QString shownValue(qreal width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal captionHeight(qreal textWidth) const;

    QString m_label;
    QString m_value;
    std::optional<QColor> m_tone;
};

} // namespace VLDesign
