#pragma once
// The small indeterminate progress spinner, in the secondary text colour (or
// the muted one). It steps every 80 ms through twelve positions while shown
// and stands still in snapshot mode. `spokes` draws twelve spokes, the leading
// one darkest and each one behind it fainter down to `faintest`; `arc` a 100°
// arc turning over a faint ring.
#include <QBasicTimer>
#include <QWidget>

namespace VLDesign {

class VLSpinner : public QWidget {
    Q_OBJECT
public:
    enum class Look { spokes, arc };
    enum class Tone { secondary, muted };
    struct Options {
        int side = 18;
        Look look = Look::spokes;
        Tone tone = Tone::secondary;
        // Spokes only: the last spoke's opacity, and where a spoke starts as a
        // share of its outer end.
        qreal faintest = 0.23;
        qreal hub = 0.5;
    };
    static constexpr int steps = 12;
    static constexpr int stepMs = 80;

    explicit VLSpinner(Options options, QWidget* parent = nullptr);

    int step() const { return m_step; }
    QSize sizeHint() const override { return {m_options.side, m_options.side}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    Options m_options;
    int m_step = 0;
    QBasicTimer m_timer;
};

} // namespace VLDesign
