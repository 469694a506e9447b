/*
 * Draws a broker avatar either as a widget or through the static paint(), which other painters can
 * call with their own rect, palette and cache. The widget keeps a reference to its cache for its
 * whole life and listens to imageReady. It repaints only when the published logo string equals its
 * own. paint() asks the cache for the image every time and falls back to the letter while that
 * image is null.
 */
#include "accounts/BrokerAvatar.h"

#include "accounts/BrokerLogoCache.h"
#include "accounts/SignInRules.h"
#include "design/EnvironmentValues.h"
#include "design/Fonts.h"
#include "design/RoundedRect.h"

#include <QPainter>

#include <cmath>

namespace velmo {

BrokerAvatar::BrokerAvatar(const QString& name, const std::optional<QString>& logo, qreal size, QWidget* parent,
                           BrokerLogoCache* cache)
    : QWidget(parent), m_cache(cache ? *cache : BrokerLogoCache::shared()), m_name(name), m_logo(logo), m_size(size)
{
    // Rounded up so a fractional size still fits: 27.5 gives a 28 by 28 widget.
    const int side = int(std::ceil(size));
    setFixedSize(side, side);
    connect(&m_cache, &BrokerLogoCache::imageReady, this, [this](const QString& logo) {
        if (m_logo == logo)
            update();
    });
}

void BrokerAvatar::setBroker(const QString& name, const std::optional<QString>& logo)
{
    // An unchanged name and logo leave the widget alone, so repeated updates cost no repaint.
    if (name == m_name && logo == m_logo)
        return;
    m_name = name;
    m_logo = logo;
    update();
}

QSize BrokerAvatar::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void BrokerAvatar::paint(QPainter& painter, const QRectF& rect, const QString& name,
                         const std::optional<QString>& logo, const VLDesign::Palette& palette, BrokerLogoCache& cache,
                         bool stillPicture)
{
    const qreal size = std::min(rect.width(), rect.height());
    // The corner radius and the letter size scale with the shorter side: a 40-point square gets
    // radius 11.6 and a 12.8-point letter.
    const QPainterPath shape = VLDesign::roundedRectPath(rect, 0.29 * size);
    // save and restore keep the clip path and render hints set here from leaking into the caller's
    // painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillPath(shape, palette.surfaceRaised());
    // Snapshot mode goes through imageAtHand, so a still picture never starts a network fetch.
    const QImage image = stillPicture ? cache.imageAtHand(logo) : cache.image(logo);
    if (!image.isNull()) {
        painter.setClipPath(shape);
        // Scaled to fill: the shorter side meets the square, the longer overflows.
        const QSizeF scaled = QSizeF(image.size()).scaled(rect.size(), Qt::KeepAspectRatioByExpanding);
        QRectF target(QPointF(), scaled);
        target.moveCenter(rect.center());
        painter.drawImage(target, image);
    } else {
        painter.setPen(palette.accent());
        painter.setFont(VLDesign::Font::system(0.32 * size, QFont::Bold));
        painter.drawText(rect, Qt::AlignCenter, signin::avatarLetter(name));
    }
    painter.restore();
}

void BrokerAvatar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(0, 0, m_size, m_size), m_name, m_logo, VLDesign::Env::palette(this), m_cache,
          VLDesign::Env::snapshotMode(this));
}

} // namespace velmo
