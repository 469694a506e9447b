#pragma once
// The take-profit ladder section of the order sheets: a header with a switch
// and, while the ladder is on, one line per level (caption, price field, lots
// field, remove button), "Add Level" while fewer than four levels exist, and
// a hint saying how much of the volume the levels close. It keeps no state:
// everything comes from the sheet's TpLadder and the volume and take-profit
// text the sheet passes. Its parts stack with the sheet card's spacing.
#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace VLDesign {
class Palette;
class VLSwitch;
} // namespace VLDesign

namespace velmo {

class TicketTextField;
class TpLadder;

class TpLadderCard : public QWidget {
    Q_OBJECT
public:
    struct Hint {
        QString text;
        bool over = false; // the levels close more than the volume: drawn in `down`
        bool operator==(const Hint&) const = default;
    };
    // The hint line for `ladder` on an order of `totalVolume` lots.
    static Hint hint(const TpLadder& ladder, double totalVolume);

    static constexpr int stackSpacing = 10; // the sheet card's vertical spacing
    static constexpr int captionWidth = 32;
    static constexpr int lotsWidth = 80;
    static constexpr int removeSize = 20;

    // `ladder` must outlive the card (the sheet owns both).
    TpLadderCard(TpLadder& ladder, double totalVolume, const QString& typedTp, QWidget* parent = nullptr);

    double totalVolume() const { return m_totalVolume; }
    // Reports the new difference; the rows are not re-split.
    void setTotalVolume(double totalVolume);
    const QString& typedTp() const { return m_typedTp; }
    void setTypedTp(const QString& typedTp);

    VLDesign::VLSwitch* onSwitch() const { return m_switch; }
    // The level lines' fields and buttons, in row order (tests and the sheets' focus chain).
    TicketTextField* priceField(int row) const;
    TicketTextField* lotsField(int row) const;
    QAbstractButton* removeButton(int row) const;
    QAbstractButton* addButton() const { return m_add; }
    QLabel* hintLabel() const { return m_hint; }
    int levelLineCount() const { return static_cast<int>(m_lines.size()); }

protected:
    bool event(QEvent* event) override;

private:
    struct LevelLine {
        QWidget* line;
        QLabel* caption;
        TicketTextField* price;
        TicketTextField* lots;
        QAbstractButton* remove;
    };

    LevelLine makeLine(int index);
    void sync();
    void syncOnce();
    void syncHint();
    void applyEnvironment();

    TpLadder& m_ladder;
    double m_totalVolume;
    QString m_typedTp;
    VLDesign::VLSwitch* m_switch;
    QLabel* m_title;
    QLabel* m_subtitle;
    QWidget* m_body;
    QVBoxLayout* m_lineStack;
    std::vector<LevelLine> m_lines;
    QAbstractButton* m_add;
    QLabel* m_hint;
    bool m_syncing = false;
    bool m_syncAgain = false;
};

} // namespace velmo
