/*
 * Builds a padded card with a row holding a glyph and the signature's title, and the permission
 * sentence below it. The card paints its own rounded fill and a one-point border. The glyph's
 * colour role (warning or accent) is picked once, in the constructor, from whether the signature
 * warns. The colour is then taken from the current palette through a palette callback.
 */
#include "bots/ui/PermissionCard.h"

#include "bots/ui/BotViewText.h"
#include "bots/ui/detail/ToneLabel.h"

#include "design/EnvironmentValues.h"
#include "design/Fonts.h"
#include "design/RoundedRect.h"
#include "design/VLWebIcon.h"
#include "design/WebIcons.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace velmo {

using namespace VLDesign;

PermissionCard::PermissionCard(const BotPermissions& permissions, const QString& signature, QWidget* parent)
    : QWidget(parent), m_signature(signature)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(padding, padding, padding, padding);
    stack->setSpacing(6);

    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    const bool warns = BotViewText::signatureWarns(signature);
    // The glyph starts with an empty colour. The callback below gives it a real one: the palette's
    // warning colour when `warns`, else its accent. `warns` is captured by value, so a palette
    // change keeps the same role.
    m_icon = new VLWebIcon(WebIcons::warning, 14, 1.8, QColor());
    botui::followPalette(m_icon, [icon = m_icon, warns](const Palette& p) {
        icon->setColor(warns ? p.warning() : p.accent());
    });
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    m_title = new botui::ToneLabel(BotViewText::signatureTitle(signature), Font::vlLabel(),
                                   [](const Palette& p) { return p.text(); });
    // Stretch 1 gives the title the row's spare width, while the glyph keeps its own size.
    row->addWidget(m_title, 1, Qt::AlignVCenter);
    stack->addLayout(row);

    m_sentence = new botui::ToneLabel(permissions.sentence(), Font::vlCaption(),
                                      [](const Palette& p) { return p.textTertiary(); }, true);
    stack->addWidget(m_sentence);
}

void PermissionCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Palette palette = Env::palette(this);
    const QRectF box = QRectF(rect());
    painter.fillPath(roundedRectPath(box, cornerRadius), palette.sheetCard());
    // The border lies inside the shape: its centre line is half a point in.
    painter.setPen(QPen(palette.sheetCardBorder(), 1));
    painter.setBrush(Qt::NoBrush);
    // The border path is inset half a point on every side, and its radius shrinks to match, so its
    // curve stays parallel to the fill. With cornerRadius 14 the border's radius is 13.5.
    painter.drawPath(roundedRectPath(box.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5));
}

} // namespace velmo
