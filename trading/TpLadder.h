#pragma once
// The take-profit ladder of one order sheet: up to four targets, each closing
// part of the volume. The sheet owns one while it is open; the ladder card
// edits its rows, and on submit the sheet reads the rows into levels and runs
// validateTpLadder() on them before anything is sent.
#include "core/MarketRecords.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <exception>
#include <optional>
#include <vector>

namespace velmo {

// A faulty ladder row; message() is the text the sheet's problem line shows.
class TpLadderError : public std::exception {
public:
    explicit TpLadderError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

class TpLadder : public QObject {
    Q_OBJECT
public:
    struct Row {
        QUuid id;
        QString price; // as typed
        QString lots;  // as typed, or as the ladder split the volume
        bool operator==(const Row&) const = default;
    };
    static constexpr int maxRows = 4;

    explicit TpLadder(QObject* parent = nullptr);
    // On with one row per level (all of them: the four-row limit is the card's).
    explicit TpLadder(const std::vector<TpLevel>& levels, QObject* parent = nullptr);

    bool on() const { return m_on; }
    void setOn(bool on);
    const std::vector<Row>& rows() const { return m_rows; }
    void setRows(std::vector<Row> rows);
    // One row text, as a field writes it; an index out of range is ignored.
    void setPrice(int index, const QString& price);
    void setLots(int index, const QString& lots);

    // The rows as levels: none while off or when every row is blank. Throws
    // TpLadderError naming the first row without a usable price or size.
    std::optional<std::vector<TpLevel>> read() const;
    // Whether read() has rows to read: the ladder is on and a row holds text.
    // The typed take profit is not sent then.
    bool entered() const;
    // Switches on; an empty ladder gets two rows splitting `total`, the first
    // at the sheet's single take-profit text.
    void enable(double total, const QString& typedTp);
    // Appends a blank row (up to four) and re-splits `total` over all rows.
    void add(double total);
    // Removes one row (never the last) and re-splits `total`.
    void remove(int at, double total);
    // The rows' lots summed, rounded to 0.01; a lots text that is not exactly
    // a number counts 0.
    double allocated() const;

    // `total` in `count` parts of whole hundredths, the last taking the
    // remainder; empty when a part would come out below 0.01.
    static std::vector<double> split(double total, int count);

Q_SIGNALS:
    void onChanged(bool on);
    void rowsChanged();

private:
    void resplit(double total);

    bool m_on = false;
    std::vector<Row> m_rows;
};

size_t qHash(const TpLadder::Row& row, size_t seed = 0);

// Volumes are kept in hundredths of a lot: x 100, halves away from zero, / 100.
double roundToHundredths(double volume);

// The first rule the levels break, as the sheet shows it, or none. `side` is
// the order's side ("buy" in any case is a buy, anything else a sell), `ref`
// the price every target must lie beyond, `volume` the most the levels may close.
std::optional<QString> validateTpLadder(const QString& side, const std::vector<TpLevel>& levels, double ref,
                                        double volume);

// The trade table's take-profit text: "—" without a take profit, else its
// price with "+N" for the ladder's further levels.
QString tpSummary(std::optional<double> tp, const std::vector<TpLevel>& tps, std::int64_t digits);

} // namespace velmo
