#pragma once
// The files sheet: the account's indicator (.vli) and bot (.vlb) bundles and
// the bots configured from them, in two tabs, with import by chooser or drop,
// removal after a confirmed plan, and stop-all. Every change goes to the bots
// store or the script-indicator library at once; the sheet keeps view state
// only.
//
// Each time it is shown (unless made for a picture) it hands the terminal's
// transport to the store and the library, refreshes both and starts the
// store's event stream once.
#include "bots/ui/FilesText.h"

#include "core/BotRecords.h"
#include "design/VLModal.h"

#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace VLDesign {
class VLButton;
class VLSearchField;
} // namespace VLDesign

namespace velmo {

class BotsStore;
class TerminalModel;
class VeskLibrary;

struct FilesSheetOptions {
    VeskLibrary* vesk = nullptr; // the shared library when none
    // False for pictures: no transport is handed over and nothing is refreshed.
    bool live = true;
};

namespace botui {
class ToneLabel;
}

class FilesSheet : public VLDesign::VLModal {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 720;

    using Options = FilesSheetOptions;

    FilesSheet(TerminalModel& model, BotsStore& bots, std::function<void()> onClose, Options options = {},
               QWidget* parent = nullptr);
    ~FilesSheet() override;

    FilesTab tab() const { return m_tab; }
    void setTab(FilesTab tab);

    // What the footer and the outcome line show now.
    QString countText() const;
    QString outcomeText() const { return m_outcome ? m_outcome->text : QString(); }
    bool bannerShown() const;

    // Installs the first of `urls` when it names a bundle file (.vli or .vlb, any
    // case).
    void dropUrls(const QList<QUrl>& urls);
    // Fetches the removal plan of `bundle` and, once it arrives, asks to remove
    // it.
    void askToRemove(const BotBundle& bundle);
    // Confirmed removal: forgets the bundle's stored settings only when it was
    // removed.
    void confirmRemoval(const BotRemoval& plan);

    // The dependent sheet shown now, if any (configure, removal, stop-all,
    // webhook).
    QWidget* dependentSheet() const { return m_dependent; }
    VLDesign::VLSearchField* searchField(FilesTab tab) const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeTabs();
    QWidget* makeSearchRow(FilesTab tab);
    void appear();
    void rebuild();
    void fillIndicators(QVBoxLayout* list);
    void fillBots(QVBoxLayout* list);
    void install(QUrl url);
    void refreshIndicators();
    void refreshBots();
    void present(QWidget* card);
    void closeDependent();
    void chooseFile();
    void confirmStopAll();
    void showWebhook(QString id);

    TerminalModel& m_model;
    BotsStore& m_bots;
    VeskLibrary& m_vesk;
    Options m_options;
    FilesTab m_tab = FilesTab::indicators;
    struct Outcome {
        QString text;
        bool failure = false;
    };
    std::optional<Outcome> m_outcome;

    QList<QWidget*> m_tabButtons;
    QWidget* m_banner = nullptr;
    QWidget* m_indicatorsHead = nullptr;
    QWidget* m_botsHead = nullptr;
    QLabel* m_libraryError = nullptr;
    QWidget* m_list = nullptr;
    QLabel* m_count = nullptr;
    botui::ToneLabel* m_outcomeLabel = nullptr;
    VLDesign::VLButton* m_stopAll = nullptr;
    QPointer<QWidget> m_dependent;
    bool m_rebuildQueued = false;
    // Replies to searches older than the newest are dropped.
    // One listing per tab in flight; a search typed meanwhile lists once more
    // when it ends, and the list waits for that newest reply.
    struct Search {
        bool running = false;
        bool again = false;
    };
    Search m_indicatorSearch;
    Search m_botSearch;
};

} // namespace velmo
