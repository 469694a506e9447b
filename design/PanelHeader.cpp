#include "design/PanelHeader.h"

#include "design/EnvironmentValues.h"
#include "design/Fonts.h"
#include "design/Hairline.h"
#include "design/Tokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>

namespace VLDesign {

PanelHeader::PanelHeader(const QString& title, QWidget* trailing, QWidget* parent)
    : QWidget(parent),
      m_layout(new QHBoxLayout(this)),
      m_title(new QLabel(title, this)),
      m_bottomLine(new Hairline(true, false, false, this))
{
    setFixedHeight(Size::panelHeader);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_layout->setContentsMargins(10, 0, 10, 0);
    m_layout->setSpacing(6);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(Font::system(11, QFont::Bold));
    m_layout->addWidget(m_title, 0, Qt::AlignVCenter);
    // At least 4 plus the stack's spacing on both sides between title and
    // trailing content; the box layout spaces the two widgets once itself.
    m_layout->addSpacerItem(new QSpacerItem(4 + 6, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    setTrailing(trailing);
}

QString PanelHeader::title() const
{
    return m_title->text();
}

void PanelHeader::setTrailing(QWidget* trailing)
{
    if (trailing == m_trailing)
        return;
    if (m_trailing) {
        // Later, not now: the old content may be the sender of the signal
        // whose handler is replacing it.
        m_layout->removeWidget(m_trailing);
        m_trailing->hide();
        m_trailing->deleteLater();
    }
    m_trailing = trailing;
    if (m_trailing)
        m_layout->addWidget(m_trailing, 0, Qt::AlignVCenter);
}

bool PanelHeader::event(QEvent* event)
{
    if (Environment::isChange(event))
        applyPalette();
    return QWidget::event(event);
}

void PanelHeader::applyPalette()
{
    QPalette colours = m_title->palette();
    colours.setColor(QPalette::WindowText, Env::palette(this).textSecondary());
    m_title->setPalette(colours);
}

void PanelHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Env::palette(this).panelHeader());
}

void PanelHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_bottomLine->setGeometry(0, height() - Size::hairline, width(), Size::hairline);
    m_bottomLine->raise();
}

} // namespace VLDesign
