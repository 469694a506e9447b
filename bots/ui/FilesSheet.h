#pragma once
// The files sheet: the account's indicator (.vli) and bot (.vlb) bundles and
// the bots configured from them, in two tabs, with import by chooser or drop,
// removal after a confirmed plan, and stop-all. Every change goes to the bots
// store or the script-indicator library at once; the sheet keeps view state
// only.
//
// Its frame stays put: title, note and tab strip on top, the footer at the
// bottom, and only the content between them scrolls (the whole sheet at most
// 720 pt high). The content follows the store without being rebuilt for
// signals that change nothing it shows; an instance's detail view stays while
// that instance is selected and follows the store's reloads itself.
//
// Each time it is shown (unless made for a picture) it hands the terminal's
// transport to the store and the library, refreshes both and starts the
// store's event stream once.
#include "bots/ui/FilesText.h"

#include "core/AwaitScope.h"
#include "core/BotRecords.h"
#include "design/detail/SheetParts.h"

#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace VLDesign {
class VLButton;
class VLScroll;
class VLSearchField;
} // namespace VLDesign

namespace velmo {

class BotsStore;
class InstanceDetail;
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

class FilesSheet : public VLDesign::detail::Card {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 720;
    static constexpr int maximumSheetHeight = 720;
    static constexpr int minimumContentHeight = 220;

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
    // The instance view shown now, if any.
    InstanceDetail* instanceDetail() const;

    // The frame's parts, for tests and pictures.
    QAbstractButton* closeButton() const { return m_close; }
    QWidget* tabStrip() const { return m_tabStrip; }
    VLDesign::VLScroll* content() const { return m_content; }
    QWidget* footer() const { return m_footer; }

    VLDesign::Shadow shadow() const override;
    QSize sizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // The footer's controls come after the content's, which is built later.

private:
    // What the content's list shows; the list is built again only when this changes.
    struct ListState {
        FilesTab tab = FilesTab::indicators;
        std::vector<BotBundle> files;
        std::vector<bool> onChart;
        std::vector<BotInstance> instances;
        std::vector<FilesText::BotShown> shown; // by instance
        std::optional<QString> selected;
        QString search;
        bool operator==(const ListState&) const = default;
    };

    QWidget* makeHeader();
    QWidget* makeFooter();
    QWidget* makeTabs();
    QWidget* makeSearchRow(FilesTab tab);
    void appear();
    // Brings the sheet up to date with the store and the library, touching
    // only what changed.
    void rebuild();
    void refreshContent();
    void fillContent();
    // After the list was built again: the keyboard goes to the row of
    // `rowId` (an instance), else the content's first stop.
    void handKeysBack(const QString& rowId);
    ListState listState() const;
    void clearList();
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
    // What a request of the sheet acts on: the sheet alive, the account's
    // session, and the dependent sheet on show (none, or the one open now).
    AwaitScope requestScope() const;

    std::function<void()> m_onClose;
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

    QAbstractButton* m_close = nullptr;
    QWidget* m_tabStrip = nullptr;
    VLDesign::VLScroll* m_content = nullptr;
    QWidget* m_footer = nullptr;
    QList<QWidget*> m_tabButtons;
    QWidget* m_banner = nullptr;
    QWidget* m_indicatorsHead = nullptr;
    QWidget* m_botsHead = nullptr;
    QLabel* m_libraryError = nullptr;
    QWidget* m_list = nullptr;
    QLabel* m_count = nullptr;
    botui::ToneLabel* m_outcomeLabel = nullptr;
    VLDesign::VLButton* m_stopAll = nullptr;
    QPointer<InstanceDetail> m_detailView;
    QString m_detailId; // the selection the view was built for
    std::optional<ListState> m_listShown;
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
