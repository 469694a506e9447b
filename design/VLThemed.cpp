/*
 * Wraps one content widget in a zero-margin layout and paints the window background behind it. It
 * sets the environment palette on itself to the Theme palette for colorScheme(this). The scheme is
 * computed at construction and again on each palette change.
 */
#include "design/VLThemed.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "design/EnvironmentValues.h"

namespace VLDesign {

VLThemed::VLThemed(QWidget* content, QWidget* parent) : QWidget(parent), m_content(content)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // A null content widget leaves the wrapper empty but still themed and painted.
    if (m_content)
        layout->addWidget(m_content);
    applyScheme();
}

void VLThemed::changeEvent(QEvent* event)
{
    // The scheme follows the widget palette, which changes with the
    // application's and with any ancestor's.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        applyScheme();
    QWidget::changeEvent(event);
}

void VLThemed::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Env::palette(this).windowBackground());
}

void VLThemed::applyScheme()
{
    // The scheme is stored, then its palette is set on this widget for Env::palette lookups.
    m_scheme = colorScheme(this);
    Env::palette.set(this, Theme::palette(m_scheme));
}

} // namespace VLDesign
