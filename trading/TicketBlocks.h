#pragma once
// The small views the order sheets are built from: the section card, the
// labelled row, the problem line, the market-closed notice, the side pill and
// the thin rule. Each reads the palette from the environment and only shows
// what it is given.
#include <QColor>
#include <QWidget>

#include <optional>

class QBoxLayout;
class QLabel;

namespace velmo {

// A section of a sheet: `padding` all round, full width, content at the
// leading edge, on sheetCard in a rounded rectangle (radius 22) with a 1-wide
// sheetCardBorder inside its edge. Children go into layout().
class TicketCard : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal cornerRadius = 22;

    // `vertical` stacks the children with `spacing`; otherwise they form a row.
    explicit TicketCard(qreal padding, int spacing = 10, bool vertical = true, QWidget* parent = nullptr);
    QBoxLayout* stack() const { return m_stack; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QBoxLayout* m_stack;
};

// A title (13, textSecondary) at the left, at least 8 of space, the control at
// the right capped at 170 wide.
class TicketRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxControlWidth = 170;
    static constexpr int spacing = 12;
    static constexpr int minimumGap = 8;

    TicketRow(const QString& title, QWidget* control, QWidget* parent = nullptr);
    QWidget* control() const { return m_control; }
    QLabel* titleLabel() const { return m_title; }

protected:
    bool event(QEvent* event) override;

private:
    QLabel* m_title;
    QWidget* m_control;
};

// An icon and a text, centred across the full width, wrapping onto further
// lines at full height: the problem line (11.5, sell, a filled circle with an
// exclamation mark) or the market-closed notice (11.5 semibold, warning, a
// moon with sleep marks). Its accessible name is its text, announced as it
// shows or changes.
class TicketNotice : public QWidget {
    Q_OBJECT
public:
    enum class Kind { problem, marketClosed };
    static QString marketClosedText(const QString& symbol);

    TicketNotice(Kind kind, const QString& text, QWidget* parent = nullptr);
    Kind kind() const { return m_kind; }
    QString text() const;
    void setText(const QString& text);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QFont font() const;
    QColor color() const;
    // The lines of the text laid out for `width`, and the icon's room before the first.
    QRectF textRect(int width) const;

    Kind m_kind;
    QString m_text;
};

// The problem line.
class TicketProblem : public TicketNotice {
    Q_OBJECT
public:
    explicit TicketProblem(const QString& text, QWidget* parent = nullptr) : TicketNotice(Kind::problem, text, parent) {}
};

// The notice that the instrument's market is closed.
class MarketClosedNotice : public TicketNotice {
    Q_OBJECT
public:
    explicit MarketClosedNotice(const QString& symbol, QWidget* parent = nullptr)
        : TicketNotice(Kind::marketClosed, marketClosedText(symbol), parent)
    {
    }
    void setSymbol(const QString& symbol) { setText(marketClosedText(symbol)); }
};

// "Buy" or "Sell" (10.5 heavy) in a capsule of the colour at 16 %: the tint
// when given, else buy or sell.
class SideTag : public QWidget {
    Q_OBJECT
public:
    static constexpr int horizontalPadding = 8;
    static constexpr int verticalPadding = 3;
    static constexpr qreal fillOpacity = 0.16;

    SideTag(bool isBuy, std::optional<QColor> tint, QWidget* parent = nullptr);
    bool isBuy() const { return m_isBuy; }
    QString text() const { return m_isBuy ? QStringLiteral("Buy") : QStringLiteral("Sell"); }
    // The colour drawn now: the tint, else the side's own.
    QColor color() const;
    void setTint(std::optional<QColor> tint);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_isBuy;
    std::optional<QColor> m_tint;
};

// A 1-high rule of sheetTileBorder across the width (or `vertical`, 1 wide and `length` high).
class TicketRule : public QWidget {
    Q_OBJECT
public:
    explicit TicketRule(bool vertical = false, int length = 0, QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace velmo
