#include "app/standins/StandInViews.h"

#include "app/TitleBarDragArea.h"
#include "core/TerminalModel.h"
#include "design/EnvironmentValues.h"
#include "design/VLButton.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>

namespace velmo {

TerminalPanel::TerminalPanel(TerminalModel&, BotsStore&, std::function<PanelTab()>, std::function<void(PanelTab)>,
                             std::function<void(const Position&)>, std::function<void(const PendingOrder&)>,
                             QWidget* parent)
    : PlaceholderView(QStringLiteral("TerminalPanel"), true, parent)
{
}

ChartPane::ChartPane(TerminalModel&, chart::ChartViewModel&, std::function<void()>, QWidget* parent)
    : PlaceholderView(QStringLiteral("ChartPane"), true, parent)
{
}

void ChartPane::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    update();
}

namespace {

// Lays the drag area behind the bar's row at the bar's full size.
class DragBackground : public QObject {
public:
    DragBackground(QWidget* bar, QWidget* area) : QObject(bar), m_area(area)
    {
        bar->installEventFilter(this);
        m_area->lower();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            m_area->setGeometry(QRect(QPoint(0, 0), static_cast<QResizeEvent*>(event)->size()));
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_area;
};

} // namespace

TopBar::TopBar(TerminalModel& model, std::function<void()> onBots, std::function<void()> onAccount, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TopBar"));
    setFixedHeight(34);
    new DragBackground(this, new velmo::terminal::TitleBarDragArea(this));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(10);
    row->addStretch(1);
    if (const auto& session = model.session()) {
        row->addWidget(new VLDesign::VLButton(QStringLiteral("Files"), std::nullopt, VLDesign::VLTone::ghost, false,
                                              true, std::move(onBots)));
        row->addWidget(new VLDesign::VLButton(session->login, std::nullopt, VLDesign::VLTone::quiet, false, true,
                                              std::move(onAccount)));
    }
}

void TopBar::paintEvent(QPaintEvent*)
{
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    QPainter p(this);
    p.fillRect(rect(), palette.glass());
    p.fillRect(QRectF(0, height() - 1, width(), 1), palette.hairline());
}

} // namespace velmo
