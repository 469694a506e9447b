/*
 * Builds the section as a column: a title row inset 12 pt, then the card, then an optional footer
 * row, with 6 pt between them. The card has its own zero-margin, zero-spacing layout that stacks
 * the rows. Rows given to the constructor and rows added later both go through addRow, which
 * reparents each row into the card.
 */
#include "chart/pane/AppleSection.h"

#include "chart/pane/detail/PaneText.h"
#include "design/EnvironmentValues.h"
#include "design/Fonts.h"
#include "design/SheetCard.h"

#include <QVBoxLayout>

namespace velmo::chart {

namespace {

// Paints its whole rectangle as the sheet card, with the section's corner radius; the rows sit
// inside it.
class SectionCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { VLDesign::paintSheetCard(*this, AppleSection::cornerRadius); }
};

// Passed to PaneText as a palette-to-colour function rather than as a fixed colour.
QColor muted(const VLDesign::Palette& palette)
{
    return palette.muted();
}

} // namespace

AppleSection::AppleSection(const QString& title, const std::optional<QString>& footer, const QList<QWidget*>& rows,
                           QWidget* parent)
    : QWidget(parent), m_card(new SectionCard(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_title = new detail::PaneText(title.toUpper(), VLDesign::Font::system(10, QFont::DemiBold), muted, false, this);
    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(12, 0, 12, 0);
    titleRow->addWidget(m_title);
    titleRow->addStretch(1);
    column->addLayout(titleRow);

    m_rows = new QVBoxLayout(m_card);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    for (QWidget* row : rows)
        addRow(row);
    column->addWidget(m_card);

    if (footer) {
        m_footer = new detail::PaneText(*footer, VLDesign::Font::system(10), muted, true, this);
        auto* footerRow = new QHBoxLayout;
        footerRow->setContentsMargins(12, 0, 12, 0);
        footerRow->addWidget(m_footer);
        column->addLayout(footerRow);
    }
}

void AppleSection::setTitle(const QString& title)
{
    // Upper-cased here as well, so a changed title looks like the one the constructor set.
    m_title->setText(title.toUpper());
}

void AppleSection::addRow(QWidget* row)
{
    row->setParent(m_card);
    m_rows->addWidget(row);
}

} // namespace velmo::chart
