#pragma once
// A text cell of a VLRow placed as a column places it: the column's fixed
// width (or flexible, taking what is left) and alignment. One line, cut short
// when too long, in the row's font (bold on request) and the main text colour
// unless a colour is given. Shown as plain text.
#include "design/VLColumn.h"

#include <QColor>
#include <QWidget>
#include <optional>

namespace VLDesign {

class VLTableCell : public QWidget {
    Q_OBJECT
public:
    VLTableCell(const QString& text, const VLColumn& column, std::optional<QColor> color = std::nullopt,
                bool bold = false, QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    void setText(const QString& text);
    std::optional<QColor> color() const { return m_color; }
    void setColor(std::optional<QColor> color);
    QFont cellFont() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    VLColumn m_column;
    std::optional<QColor> m_color;
    bool m_bold;
};

} // namespace VLDesign
