#pragma once
// The state of the sign-in screen and its requests, without widgets: the
// step, the broker search, the chosen broker and its servers, the
// credentials, the demo form, and the busy flag and problem text that the
// sign-in and the demo creation share. None of it is saved; it goes with the
// screen.
//
// Requests run as tasks that nobody awaits. Each re-checks the flow after
// its await (the screen may be gone) and the model outlives every screen. A
// search or server reply is applied only while it still answers the latest
// text or press.
#include "accounts/SignInRules.h"
#include "core/SessionRecords.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <optional>
#include <vector>

namespace velmo {

class TerminalModel;

class SignInFlow : public QObject {
    Q_OBJECT
public:
    enum class Step { broker, credentials, demo };
    Q_ENUM(Step)

    static constexpr int kSearchLimit = 20;

    explicit SignInFlow(TerminalModel& model, QObject* parent = nullptr);

    TerminalModel& model() const { return m_model; }

    Step step() const { return m_step; }
    const QString& query() const { return m_query; }
    const std::vector<Broker>& brokers() const { return m_brokers; }
    bool searching() const { return m_searching; }
    // Why the latest search failed, until the next text is searched; none after a
    // search that answered (found something or nothing) or a text too short.
    const std::optional<QString>& searchFailure() const { return m_searchFailure; }
    const std::optional<Broker>& broker() const { return m_broker; }
    const std::vector<ServerInfo>& servers() const { return m_servers; }
    const QString& server() const { return m_server; }
    const QString& login() const { return m_login; }
    const QString& password() const { return m_password; }
    bool stay() const { return m_stay; }
    bool busy() const { return m_busy; }
    const std::optional<QString>& problem() const { return m_problem; }
    const signin::DemoForm& demo() const { return m_demo; }
    const std::optional<QString>& demoResult() const { return m_demoResult; }

    // The search box's text; every change starts a search of it.
    void setQuery(const QString& query);
    void setServer(const QString& server);
    void setLogin(const QString& login);
    void setPassword(const QString& password);
    void setStay(bool stay);
    void setDemoName(const QString& name);
    void setDemoEmail(const QString& email);
    void setDemoBalance(const QString& balance);
    void setDemoLeverage(const QString& leverage);
    void setDemoPassword(const QString& password);
    // The pause between a new demo account's notice and its sign-in.
    void setDemoPause(std::chrono::milliseconds pause) { m_demoPause = pause; }

    QCoro::Task<void> search(QString text);
    QCoro::Task<void> choose(Broker broker);
    QCoro::Task<void> submit();
    QCoro::Task<void> createDemo();
    // "Change": back to the broker step with an empty search.
    void change();
    // The demo link: to the demo step, clearing the problem.
    void openDemo();
    // "Back to sign in".
    void backToSignIn();

Q_SIGNALS:
    void stepChanged();
    void queryChanged();
    void brokersChanged();
    void searchingChanged();
    void searchFailureChanged();
    void brokerChanged();
    void serversChanged();
    void serverChanged();
    void credentialsChanged();
    void busyChanged();
    void problemChanged();
    void demoChanged();
    void demoResultChanged();

private:
    void setStep(Step step);
    void setBrokers(std::vector<Broker> brokers);
    void setSearching(bool searching);
    void setSearchFailure(std::optional<QString> failure);
    void setBusy(bool busy);
    void setProblem(std::optional<QString> problem);
    // Shows why the last session ended, when it ended by itself.
    void takeSessionEnd();
    // Sets busy and clears the problem, as every sign-in request starts.
    void begin();
    // Awaits a sign-in request begun after begin(): a reply goes to `apply`
    // (into the model, which outlives the screen, so even once the flow is
    // gone), a failure becomes the problem, and busy ends.
    template <class Reply, class Apply>
    QCoro::Task<void> runSignIn(QCoro::Task<Reply> request, Apply apply);

    TerminalModel& m_model;
    Step m_step = Step::broker;
    QString m_query;
    std::vector<Broker> m_brokers;
    bool m_searching = false;
    std::optional<QString> m_searchFailure;
    std::optional<Broker> m_broker;
    std::vector<ServerInfo> m_servers;
    QString m_server;
    QString m_login;
    QString m_password;
    bool m_stay = true;
    bool m_busy = false;
    std::optional<QString> m_problem;
    signin::DemoForm m_demo;
    std::optional<QString> m_demoResult;
    std::chrono::milliseconds m_demoPause{700};

    // The latest search and whether its request still runs.
    quint64 m_searchGeneration = 0;
    bool m_latestSearchRunning = false;
    quint64 m_chooseGeneration = 0;
};

} // namespace velmo
