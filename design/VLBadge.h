#pragma once
// A short text in a tinted capsule, coloured by its tone. The capsule is the
// text plus 9 pt each side and 3 pt above and below, never more.
#include <QColor>
#include <QWidget>

namespace VLDesign {

class Palette;

class VLBadge : public QWidget {
    Q_OBJECT
public:
    enum class Tone { neutral, accent, good, bad, warn, demo, live };

    struct Colors {
        QColor fg; // text
        QColor bg; // capsule fill
        bool operator==(const Colors&) const = default;
    };
    static Colors colors(Tone tone, const Palette& palette);
    static constexpr int horizontalPadding = 9;
    static constexpr int verticalPadding = 3;

    // The text is shown verbatim (plain text, case kept).
    explicit VLBadge(const QString& text, Tone tone = Tone::neutral, QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    void setText(const QString& text);
    Tone tone() const { return m_tone; }
    void setTone(Tone tone);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    Tone m_tone;
};

} // namespace VLDesign
