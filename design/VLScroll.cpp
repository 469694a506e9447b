#include "design/VLScroll.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "design/EnvironmentValues.h"
#include "design/FocusRing.h"
#include "design/ScrollBarLook.h"

namespace VLDesign {

VLScroll::VLScroll(QWidget* content, QWidget* parent) : QWidget(parent), m_content(content), m_area(new QScrollArea)
{
    if (!m_content)
        m_content = new QWidget;
    m_contentFillsBackground = m_content->autoFillBackground();
    m_content->installEventFilter(this);

    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setWidgetResizable(true);
    // The backdrop and the panel behind show through.
    m_area->setAutoFillBackground(false);
    m_area->viewport()->setAutoFillBackground(false);
    applyScrollBars();
    refreshScrollBarLook();
    // A Tab stop only while there is something to scroll with the keys: an
    // area whose content fits is passed over.
    m_area->setFocusPolicy(Qt::NoFocus);
    // With the keys on it, the ring runs inside its edge, over the content.
    FocusRing::markCovered(m_area, 0);
    const auto takeFocusWhenScrolling = [this] {
        const bool scrolls = m_area->verticalScrollBar()->maximum() > 0 || m_area->horizontalScrollBar()->maximum() > 0;
        m_area->setFocusPolicy(scrolls ? Qt::StrongFocus : Qt::NoFocus);
    };
    connect(m_area->verticalScrollBar(), &QScrollBar::rangeChanged, this, takeFocusWhenScrolling);
    connect(m_area->horizontalScrollBar(), &QScrollBar::rangeChanged, this, takeFocusWhenScrolling);
    connect(m_area->verticalScrollBar(), &QScrollBar::rangeChanged, this, &VLScroll::fitBarPadding);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_area);

    m_snapshot = !Env::snapshotMode(this); // force the first apply
    applyMode();
}

void VLScroll::setHorizontal(bool horizontal)
{
    if (m_horizontal == horizontal)
        return;
    m_horizontal = horizontal;
    applyScrollBars();
}

void VLScroll::keepBarInPadding(QLayout* layout, int padding)
{
    m_barLayout = layout;
    m_barPadding = padding;
    fitBarPadding();
}

void VLScroll::fitBarPadding()
{
    if (!m_barLayout)
        return;
    const bool barShows = !m_snapshot && m_area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff
                          && m_area->verticalScrollBar()->maximum() > 0;
    const int bar = barShows ? m_area->verticalScrollBar()->sizeHint().width() : 0;
    QMargins margins = m_barLayout->contentsMargins();
    margins.setRight(std::max(0, m_barPadding - bar));
    if (margins != m_barLayout->contentsMargins())
        m_barLayout->setContentsMargins(margins);
}

QScrollArea* VLScroll::scrollArea() const { return m_snapshot ? nullptr : m_area; }

QSize VLScroll::sizeHint() const { return m_area->sizeHint(); }
QSize VLScroll::minimumSizeHint() const { return m_area->minimumSizeHint(); }

bool VLScroll::event(QEvent* event)
{
    // The flag may change on an ancestor, or the scroll may move into a
    // subtree where it is set.
    if (Environment::isChange(event)) {
        applyMode();
        refreshScrollBarLook();
    }
    return QWidget::event(event);
}

bool VLScroll::eventFilter(QObject* watched, QEvent* event)
{
    // Content that grows or shrinks keeps its preferred height in the stack.
    if (m_snapshot && watched == m_content && event->type() == QEvent::LayoutRequest)
        layOutSnapshot();
    return QWidget::eventFilter(watched, event);
}

void VLScroll::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_snapshot)
        layOutSnapshot();
}

void VLScroll::applyMode()
{
    const bool snapshot = Env::snapshotMode(this);
    if (snapshot == m_snapshot)
        return;
    m_snapshot = snapshot;
    if (snapshot) {
        if (m_area->widget() == m_content)
            m_area->takeWidget();
        m_content->setParent(this);
        m_area->hide();
        layOutSnapshot();
        m_content->show();
    } else {
        m_area->setWidget(m_content);
        // The scroll area makes its widget opaque; keep the content's own choice.
        m_content->setAutoFillBackground(m_contentFillsBackground);
        m_area->show();
    }
    fitBarPadding();
}

void VLScroll::applyScrollBars()
{
    m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_area->setHorizontalScrollBarPolicy(m_horizontal ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void VLScroll::refreshScrollBarLook() { VLDesign::applyScrollBarLook(*m_area, Env::palette(this).scrollbar()); }

void VLScroll::layOutSnapshot()
{
    const int width = std::max(this->width(), m_content->minimumSizeHint().width());
    int height = m_content->hasHeightForWidth() ? m_content->heightForWidth(width) : m_content->sizeHint().height();
    height = std::max({height, m_content->minimumSizeHint().height(), m_content->minimumHeight(), 0});
    height = std::min(height, m_content->maximumHeight());
    m_content->setGeometry(0, 0, std::min(width, m_content->maximumWidth()), height);
}

} // namespace VLDesign
