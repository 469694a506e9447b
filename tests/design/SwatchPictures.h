/*
 * Builds images of a palette for a person to inspect. swatches lists the palette's named roles
 * with the four backdrop colours last, and paletteSheet lays that list out row by row as labelled
 * tiles, so list order is tile order. backdropWithPanel lets the caller paint the whole 1000 × 800
 * background through a callback, then draws one glass panel with its shadow, border, header line
 * and sample text over it. The functions share no state, and each returns a fresh premultiplied
 * ARGB image.
 */
#pragma once
// Pictures of a palette's roles and of a backdrop under a glass panel, for a
// person to look at (written by the swatch tests when VELMO_PNG_DIR is set).
#include <QImage>
#include <QPainter>
#include <functional>
#include <vector>

#include "design/Fonts.h"
#include "design/RoundedRect.h"
#include "design/Shadow.h"
#include "design/Tokens.h"

namespace velmo::test {

using namespace VLDesign;


// One labelled colour; the name is printed on its tile together with the colour's hex value.
struct Swatch {
    QString name;
    QColor color;
};

inline std::vector<Swatch> swatches(const Palette& p)
{
    // Fetched once so its four colours can close the list after the palette's own roles.
    const Palette::Backdrop b = p.backdrop();
    return {
        {"windowBackground", p.windowBackground()}, {"panel", p.panel()},
        {"panelTint", p.panelTint()},               {"glass", p.glass()},
        {"glassBorder", p.glassBorder()},           {"panelHeader", p.panelHeader()},
        {"toolbar", p.toolbar()},                   {"surface", p.surface()},
        {"surfaceSunken", p.surfaceSunken()},       {"surfaceRaised", p.surfaceRaised()},
        {"surfaceAlt", p.surfaceAlt()},             {"subheader", p.subheader()},
        {"border", p.border()},                     {"borderSoft", p.borderSoft()},
        {"gridline", p.gridline()},                 {"scrollbar", p.scrollbar()},
        {"text", p.text()},                         {"textSecondary", p.textSecondary()},
        {"textTertiary", p.textTertiary()},         {"textQuiet", p.textQuiet()},
        {"muted", p.muted()},                       {"accent", p.accent()},
        {"selection", p.selection()},               {"selectionBorder", p.selectionBorder()},
        {"rowHover", p.rowHover()},                 {"tabActive", p.tabActive()},
        {"buy", p.buy()},                           {"sell", p.sell()},
        {"up", p.up()},                             {"down", p.down()},
        {"demoBackground", p.demoBackground()},     {"demoText", p.demoText()},
        {"liveBackground", p.liveBackground()},     {"warning", p.warning()},
        {"contactShadow*", p.contactShadow()},      {"liftShadow*", p.liftShadow()},
        {"hairline*", p.hairline()},                {"modalBackground*", p.modalBackground()},
        {"modalTile*", p.modalTile()},              {"sheetTile*", p.sheetTile()},
        {"sheetTileBorder*", p.sheetTileBorder()},  {"switchOff*", p.switchOff()},
        {"sheetFill*", p.sheetFill()},              {"sheetCard*", p.sheetCard()},
        {"sheetCardBorder*", p.sheetCardBorder()},  {"backdrop.one*", b.one},
        {"backdrop.two*", b.two},                   {"backdrop.three*", b.three},
        {"backdrop.base*", b.base},
    };
}

// Role tiles in a grid on the palette's window background; each colour is
// shown over a checkerboard (left half) and over the window (right half) so
// translucent roles read as such. Computed roles are starred.
inline QImage paletteSheet(const Palette& p)
{
    const std::vector<Swatch> all = swatches(p);
    constexpr int columns = 5, tileW = 190, tileH = 64, pad = 12;
    // Rounds up: the 49 swatches give (49 + 4) / 5 = 10 rows, so the image is 5 × 202 + 12 = 1022
    // wide and 10 × 76 + 12 = 772 high.
    const int rows = int(all.size() + columns - 1) / columns;
    QImage image(columns * (tileW + pad) + pad, rows * (tileH + pad) + pad, QImage::Format_ARGB32_Premultiplied);
    image.fill(p.windowBackground());
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (size_t i = 0; i < all.size(); ++i) {
        // Tiles fill row by row: swatch 7 goes to column 2, row 1, at x = 12 + 2 × 202 = 416 and y
        // = 12 + 76 = 88.
        const QRectF tile(pad + int(i % columns) * (tileW + pad), pad + int(i / columns) * (tileH + pad), tileW,
                          tileH);
        // The colour chip is the top 40 px of the 64 px tile; the label goes in the band from 42
        // to 62.
        const QRectF chip(tile.left(), tile.top(), tileW, 40);
        // The clip to the rounded chip is saved and restored, so it covers only the checkerboard
        // and colour fill and not the border and label drawn after.
        painter.save();
        painter.setClipPath(roundedRectPath(chip, Radius::card));
        // The 8 px squares over the left 95 px alternate by the parity of x/8 + y/8, so the square
        // at x 8, y 0 takes the darker shade.
        for (int y = 0; y < 40; y += 8)
            for (int x = 0; x < tileW / 2; x += 8)
                painter.fillRect(QRectF(chip.left() + x, chip.top() + y, 8, 8),
                                 ((x + y) / 8) % 2 ? QColor("#C8C8C8") : QColor("#FFFFFF"));
        // The colour covers the whole chip, so a translucent role shows the checkerboard through
        // its left half and the window background through its right.
        painter.fillRect(chip, all[i].color);
        painter.restore();
        painter.setPen(QPen(p.border(), 1));
        painter.setBrush(Qt::NoBrush);
        // Insetting by half a pixel centres the 1 px border on pixel rows instead of splitting it
        // across two.
        painter.drawPath(roundedRectPath(chip.adjusted(0.5, 0.5, -0.5, -0.5), Radius::card));
        painter.setPen(p.text());
        painter.setFont(Font::vlCaption());
        // The label reads the role name, two spaces and the colour as uppercase #AARRGGBB, so
        // alpha is visible too.
        painter.drawText(QRectF(tile.left(), tile.top() + 42, tileW, 20), Qt::AlignLeft | Qt::AlignVCenter,
                         all[i].name + "  " + all[i].color.name(QColor::HexArgb).toUpper());
    }
    return image;
}

// A backdrop with one glass panel and its shadows over the middle.
inline QImage backdropWithPanel(const Palette& p, const std::function<void(QPainter&, const QRectF&)>& backdrop)
{
    QImage image(1000, 800, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // The callback paints first and over the whole canvas; everything after this is drawn on top
    // of it.
    backdrop(painter, QRectF(0, 0, 1000, 800));
    // Centred: 250 + 500 / 2 = 500 and 220 + 360 / 2 = 400, the middle of 1000 × 800.
    const QRectF panel(250, 220, 500, 360);
    // The shadow goes down before the glass fill, so the panel covers its inner part.
    glassShadow(painter, panel, Radius::panel, p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedRectPath(panel, Radius::panel), p.glass());
    painter.setPen(QPen(p.glassBorder(), 1));
    // The radius shrinks by the same half pixel as the inset, so the border follows the fill's
    // curve.
    painter.drawPath(roundedRectPath(panel.adjusted(0.5, 0.5, -0.5, -0.5), Radius::panel - 0.5));
    // A 1 px line at the header's height, inset 1 px on each side to stay inside the border.
    painter.fillRect(QRectF(panel.left() + 1, panel.top() + Size::panelHeader, panel.width() - 2, 1), p.border());
    painter.setPen(p.text());
    painter.setFont(Font::vlHeading());
    // drawText at a point places the baseline there, so these offsets from the panel top are
    // baseline positions.
    painter.drawText(panel.adjusted(Space::xl, 0, 0, 0).topLeft() + QPointF(0, 18), "Glass panel");
    painter.setFont(Font::vlBody());
    painter.setPen(p.textSecondary());
    painter.drawText(panel.adjusted(Space::xl, 0, 0, 0).topLeft() + QPointF(0, 56), "vlBody 12.5 on glass");
    // Monospaced digits keep the figures of the two price lines in columns.
    painter.setFont(Font::monospacedDigit(Font::vlTable()));
    painter.setPen(p.up());
    painter.drawText(panel.adjusted(Space::xl, 0, 0, 0).topLeft() + QPointF(0, 80), "1.08421  +0.35%");
    painter.setPen(p.down());
    painter.drawText(panel.adjusted(Space::xl, 0, 0, 0).topLeft() + QPointF(0, 100), "1.11111  -1.20%");
    return image;
}

} // namespace velmo::test
