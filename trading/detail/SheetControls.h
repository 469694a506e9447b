#pragma once
// Controls private to the order sheets: the ticket's side buttons, stepper
// buttons and filled action buttons, and the
// floating panel the instrument chooser opens in.
#include "trading/TicketBlocks.h"

#include <QAbstractButton>
#include <QColor>
#include <QPointer>

namespace velmo::detail {

// A side of the ticket: title (12 bold) over price (17 heavy, equal digits),
// tinted when not selected, filled with the tint when selected.
class DealButton : public QAbstractButton {
public:
    DealButton(const QString& title, QWidget* parent = nullptr);
    void setPrice(const QString& price);
    void setTint(const QColor& tint);
    void setSelected(bool selected);
    bool selected() const { return m_selected; }
    const QString& price() const { return m_price; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QString m_price;
    QColor m_tint;
    bool m_selected = false;
};

// A 48 by 36 sheet tile with a plus or minus drawn in `text`.
class StepButton : public QAbstractButton {
public:
    StepButton(bool plus, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {48, 36}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_plus;
};

// A label on a filled rounded rectangle across the width: the ticket's send
// button and the editor's partial-close button. The fill's opacity is set
// apart from the label's, as the sheets draw them.
class FilledButton : public QAbstractButton {
public:
    FilledButton(const QFont& font, int height, qreal radius, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    const QString& title() const { return m_title; }
    void setFill(const QColor& fill, qreal fillOpacity, qreal labelOpacity);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    int m_height;
    qreal m_radius;
    QColor m_fill;
    qreal m_fillOpacity = 1;
    qreal m_labelOpacity = 1;
};

// A card that is one button: its whole rectangle takes the click.
class ClickableCard : public TicketCard {
    Q_OBJECT
public:
    explicit ClickableCard(qreal padding, QWidget* parent = nullptr);

Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_pressed = false;
};

// A floating panel laid over the whole window (or the sheet's scrim) under
// `anchor`: a click outside
// the panel, Escape, or Tab out of it closes it. Opening puts the keyboard on
// the content's first Tab stop; closing gives it back to the anchor. Deletes
// itself when closed.
class AnchoredPanel : public QWidget {
    Q_OBJECT
public:
    AnchoredPanel(QWidget* anchor, QWidget* content);
    QWidget* panel() const { return m_panel; }
    void close();

Q_SIGNALS:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void place();
    void closeByKeys();

    QPointer<QWidget> m_anchor;
    // Opened or closed from the keyboard: the anchor gets its ring back.
    bool m_byKeys;
    QWidget* m_panel;
    bool m_closing = false;
};

} // namespace velmo::detail
