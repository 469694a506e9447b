#pragma once
// The text button of the design system: an optional icon and a title on a
// rounded tile whose fill, stroke and label colours come from its tone, the
// palette and whether it sits in a sheet (taller and rounder there: 36 pt
// with radius 12, else 26 pt with radius 4). Not wide, it hugs its content
// plus 10 pt each side; wide, it takes the width offered. Disabled, it is
// drawn at 0.45 opacity and ignores the pointer.
#include "design/VLIcon.h"
#include "design/VLTone.h"

#include <QAbstractButton>
#include <QColor>
#include <functional>
#include <optional>


namespace VLDesign {

namespace detail {
class Fade;
}

class Palette;

class VLButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Colors {
        QColor fill;
        QColor stroke;
        QColor label;
        bool operator==(const Colors&) const = default;
    };
    // The colour table: a tone's colours in or out of a sheet, hovered or not.
    static Colors colors(VLTone tone, const Palette& palette, bool inSheet, bool hovering);
    // Primary, buy, sell and danger brighten under an enabled hover.
    static bool brightensOnHover(VLTone tone) { return tone != VLTone::quiet && tone != VLTone::ghost; }
    static constexpr qreal hoverBrightness = 0.06;
    static constexpr qreal disabledOpacity = 0.45;

    VLButton(const QString& title, std::optional<VLIcon::Name> icon, VLTone tone, bool wide, bool enabled,
             std::function<void()> action, QWidget* parent = nullptr);

    // Shown verbatim: the title is not given to QAbstractButton::setText,
    // which would read "&" as a mnemonic.
    const QString& title() const { return m_title; }
    std::optional<VLIcon::Name> icon() const { return m_icon; }
    VLTone tone() const { return m_tone; }
    bool wide() const { return m_wide; }
    bool isHovering() const;
    // The colours drawn now (hover blended while it animates, brightness included).
    Colors currentColors() const;
    QFont labelFont() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool inSheet() const;
    void setHovering(bool hovering);
    void applyEnvironment();

    QString m_title;
    std::optional<VLIcon::Name> m_icon;
    VLTone m_tone;
    bool m_wide;
    std::function<void()> m_action;
    detail::Fade* m_hover; // 0 at rest, 1 fully hovered; animates between
};

} // namespace VLDesign
