#pragma once
// Creates a bot instance from an uploaded bot bundle: the permission card, a
// name, the instrument and timeframe, and the bot's inputs, whose schema it
// fetches when it comes on screen. Save creates the instance (stopped),
// reloads the bots store and closes; a failure stays on the sheet under the
// inputs with every entry kept.
#include "bots/ui/BotInputEdits.h"

#include "core/BotRecords.h"
#include "core/TaskHandle.h"

#include "design/VLModal.h"

#include <QPointer>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace VLDesign {
class SectionLabel;
class VLButton;
class VLField;
class VLSelect;
} // namespace VLDesign

namespace velmo {

class BotInputField;
class BotsStore;
class PermissionCard;
class TerminalModel;

class ConfigureSheet : public VLDesign::VLModal {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 520;
    // Offered when the bundle lists no timeframes.
    static const std::vector<QString>& timeframes();

    // The reply of the schema request: {"schema": {"inputs": [BotInput...]}}.
    struct BundleSchema {
        struct Schema {
            std::vector<BotInput> inputs;
            static Schema fromJson(const nlohmann::json& value);
        };
        Schema schema;
        static BundleSchema fromJson(const nlohmann::json& value);
    };

    // The first choices of a fresh sheet.
    static QString initialSymbol(const QString& activeSymbol, const std::vector<QString>& symbols);
    static const std::vector<QString>& offeredTimeframes(const BotBundle& bundle);
    static QString initialTimeframe(const BotBundle& bundle);

    // `model` and `bots` must outlive the sheet; `dismiss` closes it.
    ConfigureSheet(TerminalModel& model, BotsStore& bots, BotBundle bundle, std::function<void()> dismiss,
                   QWidget* parent = nullptr);
    ~ConfigureSheet() override;

    // Sets the first name, instrument and timeframe, then fetches the schema.
    // A failed fetch says why; Save then fetches it again instead of creating
    // a bot whose inputs were never shown, and waits while a fetch is on its way.
    QCoro::Task<void> load(CancelTokenPtr cancel = {});
    // Builds the typed inputs and, when they are sound, starts creating the instance; returns at once.
    void save();

    const QString& name() const { return m_name; }
    void setName(const QString& name);
    const QString& symbol() const { return m_symbol; }
    void setSymbol(const QString& symbol);
    const QString& timeframe() const { return m_timeframe; }
    void setTimeframe(const QString& timeframe);
    const std::vector<BotInput>& schema() const { return m_schema; }
    const BotInputEdits& edits() const { return m_edits; }
    bool busy() const { return m_busy; }
    const std::optional<QString>& problem() const { return m_problem; }

    PermissionCard* permissionCard() const { return m_parts.card; }
    VLDesign::VLField* nameField() const { return m_parts.name; }
    VLDesign::VLSelect* instrumentSelect() const { return m_parts.instrument; }
    VLDesign::VLSelect* timeframeSelect() const { return m_parts.timeframe; }
    VLDesign::VLButton* saveButton() const { return m_parts.save; }
    VLDesign::VLButton* cancelButton() const { return m_parts.cancel; }
    QLabel* problemLabel() const { return m_parts.problem; }
    const std::vector<BotInputField*>& inputFields() const { return m_fields; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Parts {
        QWidget* content = nullptr;
        QWidget* footer = nullptr;
        PermissionCard* card = nullptr;
        VLDesign::VLField* name = nullptr;
        VLDesign::VLSelect* instrument = nullptr;
        VLDesign::VLSelect* timeframe = nullptr;
        VLDesign::SectionLabel* inputsLabel = nullptr;
        QVBoxLayout* inputs = nullptr;
        QLabel* problem = nullptr;
        VLDesign::VLButton* cancel = nullptr;
        VLDesign::VLButton* save = nullptr;
    };
    ConfigureSheet(Parts parts, TerminalModel& model, BotsStore& bots, BotBundle bundle,
                   std::function<void()> dismiss, QWidget* parent);
    // The buttons act on `sheet` only when pressed, once it is built.
    static Parts makeParts(ConfigureSheet* sheet, const BotBundle& bundle);

    std::vector<QString> symbols() const;
    void setSchema(std::vector<BotInput> schema);
    QCoro::Task<void> fetchSchema(CancelTokenPtr cancel);
    void setBusy(bool busy);
    void setProblem(std::optional<QString> problem);
    void refreshInstruments();

    TerminalModel& m_model;
    QPointer<BotsStore> m_bots;
    BotBundle m_bundle;
    std::function<void()> m_dismiss;
    Parts m_parts;

    QString m_name;
    QString m_symbol;
    QString m_timeframe = QStringLiteral("M15");
    BotInputEdits m_edits;
    std::vector<BotInput> m_schema;
    enum class SchemaState { loading, loaded, failed };
    SchemaState m_schemaState = SchemaState::loading;
    bool m_busy = false;
    std::optional<QString> m_problem;

    std::vector<BotInputField*> m_fields;
    TaskHandle m_load;
};

} // namespace velmo
