/*
 * Draws the alerts bar, alerts table rows and account strip straight from TerminalModel, each
 * refreshing on the model's signals. The bar and strip repaint whole on any relevant change; the
 * table reloads its rows when alerts change and builds each row's cells on demand from the model's
 * alert list. Prices use the symbol's digits, or 5 when the model has no spec for it.
 */
#include "trading/standins/AlertsTabStandIns.h"

#include "core/Fmt.h"
#include "core/TerminalModel.h"
#include "design/EnvironmentValues.h"
#include "design/Fonts.h"

#include <QPainter>

namespace velmo {

AlertsBarStandIn::AlertsBarStandIn(TerminalModel& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("AlertsBar"));
    setFixedHeight(34);
    // Any change of the active symbol repaints the bar, since the symbol is its only text.
    connect(&model, &TerminalModel::activeSymbolChanged, this, qOverload<>(&QWidget::update));
}

void AlertsBarStandIn::paintEvent(QPaintEvent*)
{
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    QPainter p(this);
    p.fillRect(rect(), palette.surfaceSunken());
    // A one-pixel gridline along the bottom edge separates the bar from what lies below.
    p.fillRect(QRectF(0, height() - 1, width(), 1), palette.gridline());
    p.setFont(VLDesign::Font::system(11.5, QFont::DemiBold));
    p.setPen(palette.muted());
    p.drawText(rect().adjusted(10, 0, -10, 0), Qt::AlignLeft | Qt::AlignVCenter, m_model.activeSymbol());
}

AlertsTableStandIn::AlertsTableStandIn(TerminalModel& model, std::vector<Column> columns, QWidget* parent)
    : PanelTableView(std::move(columns), parent), m_model(model)
{
    setObjectName(QStringLiteral("AlertsTable"));
    connect(&model, &TerminalModel::alertsChanged, this, &AlertsTableStandIn::reloadRows);
    // Loaded once here as well, since alertsChanged only reports later changes.
    reloadRows();
}

int AlertsTableStandIn::rows() const { return int(m_model.alerts().size()); }

std::vector<CellText> AlertsTableStandIn::rowCells(int row) const
{
    // Rows outside the model's current list give no cells rather than reading past its end.
    if (row < 0 || row >= rows())
        return {};
    const Alert& a = m_model.alerts()[std::size_t(row)];
    const auto spec = m_model.spec(a.symbol);
    return {CellText(a.symbol),
            CellText(a.op == u"above" ? QStringLiteral("Rises Above") : QStringLiteral("Drops Below")),
            CellText(Fmt::price(a.price, spec ? spec->digits : 5)),
            CellText(a.triggeredAt ? QStringLiteral("Triggered") : QStringLiteral("Waiting"), CellTone::muted)};
}

AccountStripStandIn::AccountStripStandIn(TerminalModel& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("AccountStrip"));
    setFixedHeight(26);
    connect(&model, &TerminalModel::snapshotChanged, this, qOverload<>(&QWidget::update));
    // The figures come from the snapshot and the currency from the account, so either change
    // repaints.
    connect(&model, &TerminalModel::accountChanged, this, qOverload<>(&QWidget::update));
}

void AccountStripStandIn::paintEvent(QPaintEvent*)
{
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    const Snapshot& s = m_model.snapshot();
    const QString currency = m_model.currency();
    const std::pair<QString, QString> figures[] = {
        {QStringLiteral("Balance"), Fmt::grouped(s.balance) + u' ' + currency},
        {QStringLiteral("Equity"), Fmt::grouped(s.equity) + u' ' + currency},
        {QStringLiteral("Margin"), Fmt::grouped(s.usedMargin) + u' ' + currency},
        {QStringLiteral("Free Margin"), Fmt::grouped(s.freeMargin) + u' ' + currency},
        {QStringLiteral("Margin Level"), s.usedMargin > 0 ? Fmt::grouped(s.level) + u'%' : QStringLiteral("\u2014")},
        {QStringLiteral("Profit"), signedMoney(s.floating, currency)},
    };
    QPainter p(this);
    p.fillRect(rect(), palette.panel());
    p.fillRect(QRectF(0, height() - 1, width(), 1), palette.gridline());
    static const QFont label = VLDesign::Font::system(11);
    static const QFont value = VLDesign::Font::monospacedDigit(VLDesign::Font::system(11, QFont::DemiBold));
    // Captions and values are laid out in one run from x 12: each caption's width, then its
    // value's width plus an 18 gap, moves x on.
    qreal x = 12;
    for (const auto& [name, text] : figures) {
        const QString caption = name + QStringLiteral(": ");
        p.setFont(label);
        p.setPen(palette.muted());
        p.drawText(QRectF(x, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, caption);
        x += QFontMetricsF(label).horizontalAdvance(caption);
        p.setFont(value);
        // Only Profit takes a tone from its sign; every other value uses the plain text colour.
        p.setPen(name == u"Profit" ? toneColor(palette, profitTone(s.floating)) : palette.text());
        p.drawText(QRectF(x, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, text);
        x += QFontMetricsF(value).horizontalAdvance(text) + 18;
    }
}

} // namespace velmo
