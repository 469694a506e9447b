/*
 * Keeps its entries in a horizontal layout whose last item is a stretch, so the entries pack to
 * the left. It paints the sunken band and the bottom line itself.
 */
#include "design/VLStatStrip.h"

#include "design/EnvironmentValues.h"
#include "design/Hairline.h"

#include <QBoxLayout>
#include <QPainter>

namespace VLDesign {

VLStatStrip::VLStatStrip(const QList<QWidget*>& entries, QWidget* parent) : QWidget(parent), m_row(new QHBoxLayout(this))
{
    setFixedHeight(bandHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_row->setContentsMargins(padding, 0, padding, 0);
    m_row->setSpacing(spacing);
    // The stretch is added first and each entry is inserted before it, so it stays last.
    m_row->addStretch(1);
    for (QWidget* entry : entries)
        addEntry(entry);
}

void VLStatStrip::addEntry(QWidget* entry)
{
    // Before the trailing stretch, vertically centred.
    m_row->insertWidget(m_row->count() - 1, entry, 0, Qt::AlignVCenter);
}

int VLStatStrip::entryCount() const
{
    // Leaves out the trailing stretch.
    return m_row->count() - 1;
}

void VLStatStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const Palette palette = Env::palette(this);
    painter.fillRect(rect(), palette.surfaceSunken());
    // This is the bottom one-pixel row of the 24-high band.
    painter.fillRect(QRect(0, bandHeight - 1, width(), 1), Hairline::color(palette, false, true));
}

} // namespace VLDesign
