#pragma once
// The control of one bot input, chosen by its type word: a switch row for
// "bool", a masked field for "secret", a select over the input's options for
// "select", "timeframe", "source" and "model", a select over the account's
// instruments for "symbol", and a text field for every other word. It shows
// the trader's edit when there is one, else the input's own value, and writes
// edits into the host's BotInputEdits; it never sends anything.
#include "bots/ui/BotInputEdits.h"

#include "design/Option.h"

#include <QPointer>
#include <QWidget>

namespace VLDesign {
class VLField;
class VLSelect;
class VLSwitchRow;
} // namespace VLDesign

namespace velmo {

// The two screens that edit inputs differ in a few points (secret hint and
// check line, numeric look, the symbol fallback).
enum class BotInputHost { instance, configure };

class BotInputField : public QWidget {
    Q_OBJECT
public:
    enum class Control { switchRow, secret, choice, symbol, text };
    static Control controlFor(const QString& type);

    // What a non-switch control shows: the edit when present, else the value
    // text; a secret shows only an edit; a symbol without either the fallback.
    static QString shownText(const BotInput& input, const BotInputEdits& edits, const QString& fallbackSymbol);
    static bool shownFlag(const BotInput& input, const BotInputEdits& edits);
    static VLDesign::Options choices(const BotInput& input, const std::vector<QString>& symbols);
    static QString secretPlaceholder(const BotInput& input);
    static QString secretHint(const BotInput& input, BotInputHost host);
    static bool isNumeric(const QString& type, BotInputHost host);
    // The line under a secret in the instance view; none when testOk is absent.
    // The hint under a text field: the input's own, then its declared bounds
    // ("Takes 0.01 to 2, in steps of 0.01.").
    static std::optional<QString> boundedHint(const BotInput& input);
    static std::optional<QString> checkLine(const BotInput& input);

    // `edits` belongs to the host and must outlive the field.
    BotInputField(BotInput input, BotInputEdits& edits, BotInputHost host, std::vector<QString> symbols,
                  QString fallbackSymbol, QWidget* parent = nullptr);

    const BotInput& input() const { return m_input; }
    Control control() const { return m_control; }
    // Shows a new fallback symbol where the picker still follows it.
    void setFallbackSymbol(const QString& symbol);

    VLDesign::VLField* field() const { return m_field; }
    VLDesign::VLSelect* select() const { return m_select; }
    VLDesign::VLSwitchRow* switchRow() const { return m_switch; }
    QWidget* checkRow() const { return m_check; }

private:
    void buildCheckLine();

    BotInput m_input;
    BotInputEdits& m_edits;
    BotInputHost m_host;
    Control m_control;
    QString m_fallbackSymbol;
    VLDesign::VLField* m_field = nullptr;
    VLDesign::VLSelect* m_select = nullptr;
    VLDesign::VLSwitchRow* m_switch = nullptr;
    QWidget* m_check = nullptr;
};

} // namespace velmo
