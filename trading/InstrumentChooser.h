#pragma once
// The searchable list from which the new-order ticket picks its instrument:
// a search field over the account's instruments, grouped under upper-case
// group headers, a check mark at the selected one. A click on a row makes it
// the selection and reports the pick; closing is the presenter's job. It
// reads the model's instruments and never writes the model.
#include "trading/InstrumentGroups.h"

#include <QString>
#include <QWidget>

#include <vector>

namespace VLDesign {
class VLSearchField;
class VLScroll;
} // namespace VLDesign

namespace velmo {

class InstrumentList;
class TerminalModel;

class InstrumentChooser : public QWidget {
    Q_OBJECT
public:
    static constexpr int chooserWidth = 300;
    static constexpr int chooserHeight = 400;
    static constexpr int searchPadding = 12;

    // `model` must outlive the chooser. The search starts empty.
    InstrumentChooser(TerminalModel& model, const QString& selection, QWidget* parent = nullptr);

    const QString& selection() const { return m_selection; }
    // Emits selectionChanged() only on a change.
    void setSelection(const QString& selection);
    const QString& query() const { return m_query; }
    // The model's instruments for the current search, derived afresh.
    std::vector<InstrumentGroup> grouped() const;
    // The row Up or Down leads to from `current` among `groups`' rows, round
    // the ends as in a menu; `current` for any other key.
    static QString rowAfterKey(const std::vector<InstrumentGroup>& groups, const QString& current, int key);

    VLDesign::VLSearchField* searchField() const { return m_search; }
    InstrumentList* list() const { return m_list; }

Q_SIGNALS:
    void selectionChanged(const QString& selection);
    // A row was clicked (also the one already selected); the selection is set first.
    void picked(const QString& symbol);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void setCurrent(const QString& symbol);
    void pick(const QString& symbol);

    TerminalModel& m_model;
    QString m_selection;
    QString m_query;
    VLDesign::VLSearchField* m_search;
    InstrumentList* m_list;
    VLDesign::VLScroll* m_scroll;
};

} // namespace velmo
