#pragma once
// A 24 pt band across the whole width offered, on the sunken surface with a
// grid line along its bottom, laying its entries (as a rule VLStatItems) out
// in one line from the left, 18 pt apart and 10 pt in from each end. The rest
// of the width stays empty; no separators.
#include <QList>
#include <QWidget>

class QHBoxLayout;

namespace VLDesign {

class VLStatStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int bandHeight = 24;
    static constexpr int spacing = 18;
    static constexpr int padding = 10;

    // Takes ownership of the entries.
    explicit VLStatStrip(const QList<QWidget*>& entries = {}, QWidget* parent = nullptr);

    void addEntry(QWidget* entry);
    int entryCount() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QHBoxLayout* m_row;
};

} // namespace VLDesign
