#pragma once
// The chrome and controls shared by the chart's floating bars (the context
// bars, the drawing bar and the pick hint): a capsule of the sheet fill with a
// thin inner border and a soft shadow, icon and text buttons without bezels
// that show their help as a tooltip, and the thin separators between them.
//
// Colours are palette roles read at paint time, so a bar follows the
// appearance without being rebuilt.
#include "design/Palette.h"
#include "design/Shadow.h"
#include "design/VLIcon.h"

#include <QAbstractButton>
#include <QFont>
#include <QMarginsF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace velmo::chart {

// A colour role of the palette ("accent", "down", ...).
using PaletteRole = const QColor& (VLDesign::Palette::*)() const;

// --- chrome ---
// A press that reached a floating bar, from the bar itself or from a
// read-only item in it (items ignore presses, which then travel up to the
// bar), is the bar's: it, its release and the drag between them are taken
// here and never fall through to the chart under the bar. Only the bar's
// buttons act. Hover passes on. True when `event` was taken.
bool takeBarPress(QEvent* event);

QColor barBorderColor(const VLDesign::Palette& palette);  // white 0.09 dark, 0.7 light
QColor barDividerColor(const VLDesign::Palette& palette); // the separators and the drawing bar's rules
VLDesign::Shadow barShadow();                              // the same in both appearances
// Fill, border and (unless `withShadow` is false) shadow of a capsule
// filling `rect`. The shadow reaches barShadowMargins() past it.
void paintBarCapsule(QPainter& painter, const QRectF& rect, const VLDesign::Palette& palette, bool withShadow = true);
QMarginsF barShadowMargins();

// --- buttons ---
class ChartBarButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        std::optional<VLDesign::VLIcon::Name> icon; // else the title
        QString title;
        qreal glyphPoints = 13;          // the icon's nominal size, as a font size
        QFont font;                      // the title's font
        PaletteRole tint = &VLDesign::Palette::accent;
        QMarginsF padding;               // around the glyph or title
        std::optional<QSizeF> fixedSize; // instead of glyph + padding
    };

    ChartBarButton(Look look, const QString& help, std::function<void()> action, QWidget* parent = nullptr);

    const Look& look() const { return m_look; }
    QColor tintColor() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSizeF contentSize() const;
    Look m_look;
};

// The icon button of the context bars: the icon at 13 bold, padding 14 × 9.
ChartBarButton* barButton(VLDesign::VLIcon::Name icon, PaletteRole tint, const QString& help,
                          std::function<void()> action, QWidget* parent = nullptr);
// The drawing bar's icon button: the icon at 10.5 bold in a 26 × 22 frame.
ChartBarButton* compactButton(VLDesign::VLIcon::Name icon, PaletteRole tint, const QString& help,
                              std::function<void()> action, QWidget* parent = nullptr);
// A title at 12 heavy, padding 11 × 9.
ChartBarButton* textButton(const QString& title, PaletteRole tint, const QString& help, std::function<void()> action,
                           QWidget* parent = nullptr);

// A vertical separator 1 wide: 20 high between the context bars' sections,
// 13 high in the drawing bar.
class BarDivider : public QWidget {
    Q_OBJECT
public:
    static constexpr int sectionHeight = 20;
    static constexpr int ruleHeight = 13;
    explicit BarDivider(int height = sectionHeight, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A line of text in a palette role, with padding, for the bars' read-only items.
class BarLabel : public QWidget {
    Q_OBJECT
public:
    BarLabel(const QString& text, const QFont& font, PaletteRole role, QMarginsF padding, QWidget* parent = nullptr);
    const QString& text() const { return m_text; }
    void setText(const QString& text);
    PaletteRole role() const { return m_role; }
    void setRole(PaletteRole role);
    QColor color() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text; // plain: server text is never read as markup
    PaletteRole m_role;
    QMarginsF m_padding;
};

// An icon in a palette role, sized like a glyph of `points`, with padding.
class BarGlyph : public QWidget {
    Q_OBJECT
public:
    BarGlyph(VLDesign::VLIcon::Name icon, qreal points, PaletteRole role, QMarginsF padding, QWidget* parent = nullptr);
    VLDesign::VLIcon::Name icon() const { return m_icon; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VLDesign::VLIcon::Name m_icon;
    qreal m_points;
    PaletteRole m_role;
    QMarginsF m_padding;
};

// A row of bar items on the capsule's fill and border. The capsule adds no
// margin of its own: its items give it its height. Its shadow is painted by
// a BarShadow, which lies outside it.
class BarCapsule : public QWidget {
    Q_OBJECT
public:
    // `margins` and `spacing` are for rows whose items carry no padding (the pick hint).
    explicit BarCapsule(QWidget* parent = nullptr, QMargins margins = {}, int spacing = 0);
    void addItem(QWidget* item);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// The chart's failure notice: white text on the down colour, in a capsule.
class BarNotice : public QWidget {
    Q_OBJECT
public:
    explicit BarNotice(QWidget* parent = nullptr);
    const QString& text() const { return m_text; }
    void setText(const QString& text);
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text; // plain: server text is never read as markup
};

// The shadow of a floating bar, as a sibling under its host widget that lets
// the pointer through, so the shadow's soft edge neither gets clipped by the
// host nor swallows clicks meant for the chart. It follows the host's
// geometry, visibility and parent; `capsule` gives the shadow's shape in the
// host's coordinates (empty: none).
class BarShadow : public QWidget {
    Q_OBJECT
public:
    BarShadow(QWidget* host, std::function<QRectF()> capsule);
    // Call after the capsule moved inside the host.
    void follow();
    // Lets go of the host, which is going away, and goes too.
    void detach();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> m_host;
    std::function<QRectF()> m_capsule;
};

} // namespace velmo::chart
