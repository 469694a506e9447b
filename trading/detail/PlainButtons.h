#pragma once
// Buttons in the plain style of the order sheets: no bezel, no hover or
// pressed look, the whole rectangle takes the click. One draws a line icon
// centred, the other a text label at the leading edge.
#include "design/VLIcon.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>

namespace velmo::detail {

class PlainIconButton : public QAbstractButton {
public:
    PlainIconButton(VLDesign::VLIcon::Name icon, qreal glyphSize, qreal weight, QSize size, QWidget* parent = nullptr);
    void setColor(const QColor& color);
    QSize sizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VLDesign::VLIcon::Name m_icon;
    qreal m_glyphSize;
    qreal m_weight;
    QSize m_size;
    QColor m_color;
};

class PlainTextButton : public QAbstractButton {
public:
    PlainTextButton(const QString& title, const QFont& font, QWidget* parent = nullptr);
    void setColor(const QColor& color);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title; // drawn verbatim: not setText(), which reads "&" as a mnemonic
    QColor m_color;
};

} // namespace velmo::detail
