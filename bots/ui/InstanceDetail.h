#pragma once
// The selected bot instance: a header with its state dot, names, last error,
// the webhook button and Start or Stop, then three tabs: the journal (with a
// level filter), the inputs (edited and saved as typed values) and the
// trading performance. It reads the bots store and follows its changes; it
// loads nothing itself. Its own state is the tab, the filter, the typed input
// edits and whether a save runs.
#include "bots/ui/BotInputEdits.h"

#include "core/BotRecords.h"
#include "core/FrameTimer.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace VLDesign {
class EmptyState;
class VLButton;
class VLIconButton;
class VLSegmented;
class VLStatusDot;
class VLTabs;
} // namespace VLDesign

namespace velmo {

class BotInputField;
class BotJournalView;
class BotsStore;
class TerminalModel;

class InstanceDetail : public QWidget {
    Q_OBJECT
public:
    enum class Pane { journal, inputs, performance };
    static QString rawValue(Pane pane);
    static QString caption(bool running);

    // `model` and `bots` must outlive the view.
    InstanceDetail(TerminalModel& model, BotsStore& bots, BotInstanceDetail detail, std::function<void()> onWebhook,
                   QWidget* parent = nullptr);
    ~InstanceDetail() override;

    const BotInstanceDetail& detail() const { return m_detail; }
    // A record of another id empties the edits; the tab and filter stay.
    void setDetail(BotInstanceDetail detail);

    Pane pane() const { return m_pane; }
    void setPane(Pane pane);
    const QString& level() const { return m_level; }
    void setLevel(const QString& level);
    const BotInputEdits& edits() const { return m_edits; }
    bool saving() const { return m_saving; }
    // Why the last Save was refused (a number that is none); empty otherwise.
    const QString& inputsProblem() const { return m_problem; }

    // Builds the typed inputs and, when they are sound, starts sending them; returns at once.
    void save();

    // The instance of the store's list with this detail's id.
    std::optional<BotInstance> instance() const;

    // For tests and pictures.
    VLDesign::VLStatusDot* statusDot() const { return m_dot; }
    VLDesign::VLIconButton* webhookButton() const { return m_webhook; }
    VLDesign::VLButton* runButton() const { return m_run; }
    // Puts Start or Stop after the webhook button and Save after the inputs in
    // the Tab order; done each time either is made again as the instance changes.
    void orderTabStops();
    VLDesign::VLButton* saveButton() const { return m_save; }
    QLabel* captionLabel() const { return m_caption; }
    QLabel* lastErrorLabel() const { return m_lastError; }
    QLabel* problemLabel() const { return m_problemLabel; }
    VLDesign::VLTabs* tabs() const { return m_tabs; }
    BotJournalView* journalView() const { return m_journal; }
    VLDesign::EmptyState* journalEmpty() const { return m_journalEmpty; }
    bool journalShowsEmpty() const;
    const std::vector<BotInputField*>& inputFields() const { return m_fields; }
    QWidget* performancePane() const { return m_performance; }

Q_SIGNALS:
    // The view made controls again and put them in order: a container puts what follows after them.
    void tabStopsChanged();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildJournalPane();
    QWidget* buildInputsPane();
    void refreshHeader();
    void refreshCaption();
    void refreshRunButton();
    void refreshJournal();
    void rebuildInputs();
    void rebuildPerformance(bool force = false);
    void setSaving(bool saving);
    void setProblem(const QString& problem);

    TerminalModel& m_model;
    QPointer<BotsStore> m_bots;
    BotInstanceDetail m_detail;
    std::function<void()> m_onWebhook;

    Pane m_pane = Pane::journal;
    QString m_level;
    BotInputEdits m_edits;
    bool m_saving = false;
    QString m_problem;

    VLDesign::VLStatusDot* m_dot = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_caption = nullptr;
    QLabel* m_lastError = nullptr;
    VLDesign::VLIconButton* m_webhook = nullptr;
    QWidget* m_runSlot = nullptr;
    VLDesign::VLButton* m_run = nullptr;
    std::optional<bool> m_runShowsStop; // what m_run shows; none without a button
    VLDesign::VLTabs* m_tabs = nullptr;
    QStackedWidget* m_stack = nullptr;
    VLDesign::VLSegmented* m_filter = nullptr;
    QStackedWidget* m_journalStack = nullptr;
    BotJournalView* m_journal = nullptr;
    VLDesign::EmptyState* m_journalEmpty = nullptr;
    QWidget* m_inputs = nullptr;
    QVBoxLayout* m_inputsList = nullptr;
    std::vector<BotInputField*> m_fields;
    QLabel* m_inputsCaption = nullptr;
    QLabel* m_problemLabel = nullptr;
    VLDesign::VLButton* m_save = nullptr;
    QWidget* m_performance = nullptr;
    std::optional<BotStats> m_shownStats; // what the performance pane shows
    std::unique_ptr<FrameTimer> m_journalFrame;
};

} // namespace velmo
