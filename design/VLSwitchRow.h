#pragma once
// A titled settings row: the title and an optional wrapping detail line on
// the left, a VLSwitch level with the title at the right, at least 28 apart
// (10, a spacer of at least 8, 10).
// In a sheet the title is system 13 semibold in the text colour, elsewhere
// vlBodyStrong in textSecondary; the detail is vlCaption in muted. Only the
// switch reacts to taps.
#include <QWidget>
#include <optional>

class QLabel;

namespace VLDesign {

class VLSwitch;

class VLSwitchRow : public QWidget {
    Q_OBJECT
public:
    VLSwitchRow(const QString& title, const std::optional<QString>& detail, bool isOn, QWidget* parent = nullptr);

    QString title() const { return m_title; }
    std::optional<QString> detail() const { return m_detail; }
    bool isOn() const;
    // A programmatic write: emits isOnChanged() only on a change, never
    // isOnEdited().
    void setIsOn(bool on);
    VLSwitch* toggle() const { return m_switch; }
    QLabel* titleLabel() const { return m_titleLabel; }
    QLabel* detailLabel() const { return m_detailLabel; }

Q_SIGNALS:
    void isOnChanged(bool on);
    // The user tapped the switch; carries the new value.
    void isOnEdited(bool on);

protected:
    bool event(QEvent* event) override;

private:
    void applyEnvironment();

    QString m_title;
    std::optional<QString> m_detail;
    QLabel* m_titleLabel;
    QLabel* m_detailLabel = nullptr;
    VLSwitch* m_switch;
};

} // namespace VLDesign
