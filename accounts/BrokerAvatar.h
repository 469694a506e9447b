#pragma once
// A broker's logo in a rounded square, or the upper-cased first letter of its
// name while no image is at hand. Repaints when the shared cache publishes
// its logo.
#include "core/SessionRecords.h"
#include "design/Palette.h"

#include <QWidget>

#include <optional>

namespace velmo {

class BrokerLogoCache;

class BrokerAvatar : public QWidget {
    Q_OBJECT
public:
    // `cache` defaults to BrokerLogoCache::shared().
    BrokerAvatar(const QString& name, const std::optional<QString>& logo, qreal size, QWidget* parent = nullptr,
                 BrokerLogoCache* cache = nullptr);

    const QString& name() const { return m_name; }
    const std::optional<QString>& logo() const { return m_logo; }
    void setBroker(const QString& name, const std::optional<QString>& logo);
    qreal avatarSize() const { return m_size; }

    // Draws the avatar in `rect`: the square in `surfaceRaised`, the logo
    // scaled to fill and cut at the corners, else the letter in `accent`.
    // A still picture starts no fetch (BrokerLogoCache::imageAtHand).
    static void paint(QPainter& painter, const QRectF& rect, const QString& name, const std::optional<QString>& logo,
                      const VLDesign::Palette& palette, BrokerLogoCache& cache, bool stillPicture = false);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BrokerLogoCache& m_cache;
    QString m_name;
    std::optional<QString> m_logo;
    qreal m_size;
};

} // namespace velmo
