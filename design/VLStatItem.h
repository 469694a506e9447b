#pragma once
// A caption and a value side by side (6 pt apart) in the caption font: the
// caption muted, the value bold with digits of equal width, in `tone` when
// set and the secondary text colour otherwise. Texts arrive finished.
#include <QColor>
#include <QWidget>
#include <optional>

#include "design/Palette.h"

namespace VLDesign {


class VLStatItem : public QWidget {
    Q_OBJECT
public:
    static constexpr int spacing = 6;

    VLStatItem(const QString& label, const QString& value, std::optional<QColor> tone = std::nullopt,
               QWidget* parent = nullptr);

    const QString& label() const { return m_label; }
    const QString& value() const { return m_value; }
    void setValue(const QString& value);
    std::optional<QColor> tone() const { return m_tone; }
    void setTone(std::optional<QColor> tone);

    QColor valueColor(const Palette& palette) const { return m_tone.value_or(palette.textSecondary()); }
    static QFont valueFont();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    QString m_value;
    std::optional<QColor> m_tone;
};

} // namespace VLDesign
