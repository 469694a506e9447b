#pragma once
// The screen of the signed-out window: one card on a glowing backdrop that
// leads through finding a broker, choosing its server and signing in, or
// opening a demo account. Its state and requests live in SignInFlow; this
// widget lays the card out and paints the backdrop, the card and the glass.
#include "accounts/SignInFlow.h"

#include <QWidget>

#include <functional>
#include <vector>

class QLineEdit;
class QStackedLayout;

namespace VLDesign {
class FieldSelect;
class VLScroll;
class VLWebIcon;
} // namespace VLDesign

namespace velmo {

class BrokerAvatar;
class BrokerRow;
class TerminalModel;

namespace signin {
class Caption;
class CheckBox;
class PlainInput;
class PrimaryButton;
class TextButton;
class WrappedText;
} // namespace signin

class SignInView : public QWidget {
    Q_OBJECT
public:
    // Puts the window's chrome around the screen's content (the app passes
    // one; without it the content stands alone).
    using Chrome = std::function<QWidget*(QWidget* content)>;

    explicit SignInView(TerminalModel& model, Chrome chrome = {}, QWidget* parent = nullptr);
    ~SignInView() override;

    SignInFlow& flow() const { return *m_flow; }

    // The parts tests and pictures reach for.
    QWidget* card() const { return m_card; }
    QLineEdit* searchField() const { return m_search; }
    signin::Caption* searchStatic() const { return m_searchStatic; }
    std::vector<BrokerRow*> brokerRows() const;
    QString listHint() const;
    QLineEdit* loginField() const;
    QLineEdit* passwordField() const;
    signin::CheckBox* stayBox() const { return m_stay; }
    VLDesign::FieldSelect* serverSelect() const { return m_serverSelect; }
    signin::PrimaryButton* signInButton() const { return m_signIn; }
    signin::TextButton* changeButton() const { return m_change; }
    signin::TextButton* demoLink() const { return m_demoLink; }
    signin::TextButton* legalLink() const { return m_legal; }
    signin::PlainInput* demoInput(int index) const { return m_demoInputs.at(index); }
    VLDesign::FieldSelect* balanceSelect() const { return m_balance; }
    VLDesign::FieldSelect* leverageSelect() const { return m_leverage; }
    signin::PrimaryButton* createDemoButton() const { return m_createDemo; }
    signin::TextButton* backButton() const { return m_back; }
    // The failure text on the card; empty when none shows.
    QString problem() const;
    QString demoNotice() const;

    // The address the legal link opens, from the "velmo.host" setting as it
    // reads now; an invalid URL when the host text makes none.
    QUrl legalUrl() const;

protected:
    bool event(QEvent* event) override;

private:
    // The colours that are fixed per palette rather than read when painting.
    void applyPalette();
    // The editable search field, or its static text in snapshot mode.
    void showSearchText();
    QWidget* makeBrokerStep();
    QWidget* makeCredentialsStep();
    QWidget* makeDemoStep();
    QWidget* makeFooter();
    void showStep();
    void showBrokers();
    void showServers();
    void showBusy();
    void showProblem();

    SignInFlow* m_flow;
    QWidget* m_backdrop = nullptr;
    QWidget* m_card = nullptr;
    QWidget* m_problemBox = nullptr;
    signin::WrappedText* m_problem = nullptr;
    QWidget* m_steps[3] = {};

    QLineEdit* m_search = nullptr;
    signin::Caption* m_searchStatic = nullptr; // the search text in snapshot pictures
    VLDesign::VLWebIcon* m_searchGlyph = nullptr;
    VLDesign::VLWebIcon* m_emptyGlyph = nullptr;
    QStackedLayout* m_listPages = nullptr;
    VLDesign::VLScroll* m_listScroll = nullptr;
    signin::WrappedText* m_hint = nullptr;
    QWidget* m_rows = nullptr;
    signin::TextButton* m_demoLink = nullptr;

    BrokerAvatar* m_avatar = nullptr;
    signin::Caption* m_brokerName = nullptr;
    signin::TextButton* m_change = nullptr;
    VLDesign::FieldSelect* m_serverSelect = nullptr;
    signin::PlainInput* m_login = nullptr;
    signin::PlainInput* m_password = nullptr;
    signin::CheckBox* m_stay = nullptr;
    signin::PrimaryButton* m_signIn = nullptr;

    std::vector<signin::PlainInput*> m_demoInputs; // name, email, password
    VLDesign::FieldSelect* m_balance = nullptr;
    VLDesign::FieldSelect* m_leverage = nullptr;
    QWidget* m_noticeBox = nullptr;
    signin::WrappedText* m_notice = nullptr;
    signin::PrimaryButton* m_createDemo = nullptr;
    signin::TextButton* m_back = nullptr;
    signin::TextButton* m_legal = nullptr;
};

} // namespace velmo
