#pragma once
// Pieces the account sheets share: a label-and-value row, a message line in
// a palette colour, and the broker's header card.
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>

namespace VLDesign {
class Palette;
}

namespace velmo {

class BrokerAvatar;

using PaletteRole = const QColor& (VLDesign::Palette::*)() const;

// Where a row's texts go in a row of `size`: the label whole at the left, the
// value at the right in what the label and the 8-point gap leave, shortened
// at its end with an ellipsis when it does not fit there.
struct SheetRowLayout {
    QRectF labelRect;
    QRectF valueRect;
    QString shownValue;
};
SheetRowLayout sheetRowLayout(const QString& label, const QString& value, QSizeF size);

// The label (muted) at the left, the value (semibold, tabular digits) at the right.
class SheetRow : public QWidget {
    Q_OBJECT
public:
    SheetRow(const QString& label, const QString& value, QWidget* parent = nullptr);
    const QString& label() const { return m_label; }
    const QString& value() const { return m_value; }
    void setValue(const QString& value);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    QString m_value;
};

// Plain text at 11 points in one palette colour, wrapped to the width of
// the sheets' content (its height is fixed by that, so the sheet measures it
// once).
class MessageLine : public QWidget {
    Q_OBJECT
public:
    MessageLine(const QString& text, PaletteRole colour, QWidget* parent = nullptr);
    const QString& text() const { return m_text; }
    void setText(const QString& text);
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    PaletteRole m_colour;
};

// The account sheet's header: avatar, broker and server, and the type badge.
class AccountHeaderCard : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal avatarSize = 38;

    AccountHeaderCard(const QString& brokerName, const QString& serverName, bool demo, QWidget* parent = nullptr);
    void setAccount(const QString& brokerName, const std::optional<QString>& brokerLogo, const QString& serverName,
                    bool demo);
    BrokerAvatar* avatar() const { return m_avatar; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_broker;
    QString m_server;
    bool m_demo;
    BrokerAvatar* m_avatar;
};

// A line 1 point high across the sheet.
class SheetDivider : public QWidget {
    Q_OBJECT
public:
    explicit SheetDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace velmo
