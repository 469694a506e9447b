#pragma once
// The colour roles every view draws with. A palette is a value: views read
// the one in force from the environment (EnvironmentValues.h) at each paint.
#include <QColor>
#include <QMetaType>

namespace VLDesign {

// An opaque sRGB colour from 0xRRGGBB; the top eight bits are ignored, so
// 24-bit colours kept in wider integers read the same.
QColor colorFromHex(quint32 rgb);
// `color` with its opacity set to `opacity` (0…1).
QColor withOpacity(QColor color, qreal opacity);

class Palette {
public:
    // The 34 stored roles, in their fixed order. Build with designated
    // initialisers so a forgotten role fails the build (-Wextra, -Werror).
    struct Roles {
        QColor windowBackground;
        QColor panel;
        QColor panelTint;
        QColor glass;
        QColor glassBorder;
        QColor panelHeader;
        QColor toolbar;
        QColor surface;
        QColor surfaceSunken;
        QColor surfaceRaised;
        QColor surfaceAlt;
        QColor subheader;
        QColor border;
        QColor borderSoft;
        QColor gridline;
        QColor scrollbar;
        QColor text;
        QColor textSecondary;
        QColor textTertiary;
        QColor textQuiet;
        QColor muted;
        QColor accent;
        QColor selection;
        QColor selectionBorder;
        QColor rowHover;
        QColor tabActive;
        QColor buy;
        QColor sell;
        QColor up;
        QColor down;
        QColor demoBackground;
        QColor demoText;
        QColor liveBackground;
        QColor warning;

        bool operator==(const Roles&) const = default;
    };

    // The base and the three glow colours of the window backdrop.
    struct Backdrop {
        QColor one;
        QColor two;
        QColor three;
        QColor base;
    };

    Palette(const Roles& roles, bool isDark) : m_roles(roles), m_isDark(isDark) {}
    // The design module's light palette, the environment's default, so a
    // palette never exists without colours.
    Palette();

    bool operator==(const Palette&) const = default;

    // Stored roles. The colours are fixed at construction; only the darkness
    // flag can change, and with it every computed role below.
    const QColor& windowBackground() const { return m_roles.windowBackground; }
    const QColor& panel() const { return m_roles.panel; }
    const QColor& panelTint() const { return m_roles.panelTint; }
    const QColor& glass() const { return m_roles.glass; }
    const QColor& glassBorder() const { return m_roles.glassBorder; }
    const QColor& panelHeader() const { return m_roles.panelHeader; }
    const QColor& toolbar() const { return m_roles.toolbar; }
    const QColor& surface() const { return m_roles.surface; }
    const QColor& surfaceSunken() const { return m_roles.surfaceSunken; }
    const QColor& surfaceRaised() const { return m_roles.surfaceRaised; }
    const QColor& surfaceAlt() const { return m_roles.surfaceAlt; }
    const QColor& subheader() const { return m_roles.subheader; }
    const QColor& border() const { return m_roles.border; }
    const QColor& borderSoft() const { return m_roles.borderSoft; }
    const QColor& gridline() const { return m_roles.gridline; }
    const QColor& scrollbar() const { return m_roles.scrollbar; }
    const QColor& text() const { return m_roles.text; }
    const QColor& textSecondary() const { return m_roles.textSecondary; }
    const QColor& textTertiary() const { return m_roles.textTertiary; }
    const QColor& textQuiet() const { return m_roles.textQuiet; }
    const QColor& muted() const { return m_roles.muted; }
    const QColor& accent() const { return m_roles.accent; }
    const QColor& selection() const { return m_roles.selection; }
    const QColor& selectionBorder() const { return m_roles.selectionBorder; }
    const QColor& rowHover() const { return m_roles.rowHover; }
    const QColor& tabActive() const { return m_roles.tabActive; }
    const QColor& buy() const { return m_roles.buy; }
    const QColor& sell() const { return m_roles.sell; }
    const QColor& up() const { return m_roles.up; }
    const QColor& down() const { return m_roles.down; }
    const QColor& demoBackground() const { return m_roles.demoBackground; }
    const QColor& demoText() const { return m_roles.demoText; }
    const QColor& liveBackground() const { return m_roles.liveBackground; }
    const QColor& warning() const { return m_roles.warning; }
    const Roles& roles() const { return m_roles; }

    bool isDark() const { return m_isDark; }
    void setDark(bool dark) { m_isDark = dark; }

    // Computed roles: they follow isDark() alone, not the stored colours.
    Backdrop backdrop() const;
    QColor contactShadow() const;
    QColor liftShadow() const;
    qreal liftShadowRadius() const;
    QColor panelShadow() const { return liftShadow(); }
    qreal panelShadowRadius() const { return liftShadowRadius(); }
    QColor hairline() const;
    QColor modalBackground() const;
    QColor modalTile() const;
    QColor sheetTile() const;
    QColor sheetTileBorder() const;
    QColor switchOff() const;
    QColor sheetFill() const;
    QColor sheetCard() const;
    QColor sheetCardBorder() const;

private:
    Roles m_roles;
    bool m_isDark = false;
};

} // namespace VLDesign

Q_DECLARE_METATYPE(VLDesign::Palette)
