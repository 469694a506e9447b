#pragma once
// One line of a log in the small code font: the time (muted, natural width),
// the level label in its colour in a 44 pt column, and the message in the
// secondary text colour taking the rest, wrapped onto as many lines as it
// needs (never cut short). 10 pt between the three, padding 10 left and right
// and 3 above and below; top-aligned, so time and label sit on the first line.
// Long journals paint lines with paint()/heightForWidth() instead of a widget
// per line.
#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

namespace VLDesign {

class Palette;

class VLJournalLine : public QWidget {
    Q_OBJECT
public:
    enum class Level { info, trade, ai, warn, error };

    static constexpr int labelWidth = 44;
    static constexpr int spacing = 10;
    static constexpr int horizontalPadding = 10;
    static constexpr int verticalPadding = 3;

    // "INFO", "TRADE", "AI", "WARN", "ERROR": also the label shown.
    static QString rawValue(Level level);
    // Exact, case-significant match of a whole raw value; none otherwise.
    static std::optional<Level> levelFromRawValue(QStringView text);
    static QColor colour(Level level, const Palette& palette);

    // Where the three parts of a line go in a band `width` wide, and its height.
    struct Geometry {
        QRectF time;
        QRectF label;
        QRectF message;
        qreal height = 0;
    };
    static Geometry geometry(const QString& time, const QString& message, qreal width);
    // Paints the line into the band starting at `topLeft`, `width` wide.
    static void paint(QPainter& painter, const QPointF& topLeft, qreal width, const QString& time, Level level,
                      const QString& message, const Palette& palette);
    // The same with the line's geometry already measured (a list keeps it per row).
    static void paint(QPainter& painter, const QPointF& topLeft, const Geometry& geometry, const QString& time,
                      Level level, const QString& message, const Palette& palette);

    VLJournalLine(const QString& time, Level level, const QString& message, QWidget* parent = nullptr);

    const QString& time() const { return m_time; }
    Level level() const { return m_level; }
    const QString& message() const { return m_message; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_time;
    Level m_level;
    QString m_message;
};

} // namespace VLDesign
