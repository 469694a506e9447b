#pragma once
// The market watch's rows: one 20-point row per watched symbol, painted
// (only those in the exposed area), never a widget per row. Quotes arrive
// once a frame through TerminalModel::quotesFrame(); only the rows whose
// symbol changed are repainted. All bid-change markers fade on one timer,
// running only while a marker is visible.
//
// From the keyboard it has a current row (drawn while it has the focus): Up,
// Down, Home and End move it, Return or Space chooses its symbol as a click
// does, the Menu key opens its context menu. To assistive technology each row
// reads as its symbol with its bid, ask and spread.
#include "design/PressedRecord.h"
#include "trading/WatchRules.h"

#include <QElapsedTimer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

namespace velmo {

class TerminalModel;

class WatchList : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal rowHeight = 20;
    static constexpr qreal sidePadding = 10;
    static constexpr qreal flashWidth = 4;
    static constexpr qreal minimumCell = 52;
    static constexpr qreal spreadWidth = 44;
    // How far a cell's glyphs may reach past its edges.
    static constexpr qreal cellSlack = 2;

    // Left edge and width of the symbol, bid, ask and spread cells of a row
    // (or of the column header) in a pane `width` wide: the three first cells
    // at least `minimum` wide, sharing what is left equally.
    struct Columns {
        std::array<qreal, 4> x{};
        std::array<qreal, 4> w{};
    };
    static Columns columns(qreal width, qreal leading, qreal trailing, qreal minimumSymbol, qreal minimum,
                           qreal spread);
    static const QFont& symbolFont(); // 11, bold
    static const QFont& numberFont(); // 11, tabular digits

    // A cell's one line as painted into `width`: with `shrink` (bid and ask)
    // the font scaled down to 80 % at most, measured at the size it is drawn
    // in; cut at the tail only when that does not fit.
    static constexpr qreal minimumTextScale = 0.8;
    struct FittedText {
        QFont font;
        QString text;
    };
    static FittedText fitted(const QFont& font, const QString& text, qreal width, bool shrink);

    explicit WatchList(TerminalModel& model, QWidget* parent = nullptr);

    // The row of `symbol`, or -1.
    int rowOf(const QString& symbol) const;
    int rowAt(qreal y) const;
    int rowCount() const { return int(m_rows.size()); }
    int hoveredRow() const { return m_hover; }
    // The keyboard's row; -1 for none.
    int currentRow() const { return rowOf(m_current); }
    // The marker's tone and its opacity now; none when the row shows no marker.
    std::optional<std::pair<FlashTone, double>> flashOf(const QString& symbol) const;
    // The fade's timer: one for the whole list, active only while a marker shows.
    const QTimer& fadeTimer() const { return m_fade; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void rowClicked(const QString& symbol);
    void rowMenuRequested(const QString& symbol, const QPoint& globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct Row {
        QString symbol;
        std::optional<double> seenBid; // the bid this row last saw
        BidFlash flash;
        FlashTone tone = FlashTone::none;
        qint64 flashStart = -1; // ms on m_clock; -1: no marker
        std::array<QString, 3> drawn; // the bid, ask and spread texts last painted
    };
    void rebuildRows();
    void onQuotesFrame(const QSet<QString>& symbols);
    void seeBid(Row& row, qint64 now);
    void onFadeTick();
    QRect rowRect(int row) const;
    QRect rectInView() const;
    std::array<QString, 3> cellTexts(const QString& symbol) const;

    TerminalModel& m_model;
    std::vector<Row> m_rows;
    QHash<QString, int> m_index;
    int m_hover = -1;
    QString m_current; // the keyboard's row, by symbol, so a rebuild keeps it
    VLDesign::PressedRecord<QString> m_pressed;
    int m_fading = 0;
    QTimer m_fade;
    QElapsedTimer m_clock;
};

} // namespace velmo
