/*
 * Holds the sign-in screen's state and signals a change only when a setter's value actually
 * changes. Typing a query starts search; picking a broker runs choose, which loads its servers and
 * moves to the credentials step; submit and createDemo sign in through begin and runSignIn. search
 * and choose each count calls, so a reply that arrives after a newer call is dropped. runSignIn
 * hands a successful reply to the model and records a failure as the problem. While signed out, an
 * error left by the model is shown as the problem.
 */
#include "accounts/SignInFlow.h"

#include "core/APIClient.h"
#include "core/APIError.h"
#include "core/TerminalModel.h"
#include "core/detail/ChangeTo.h"

#include <QPointer>
#include <QTimer>

#include <qcorotimer.h>

namespace velmo {

SignInFlow::SignInFlow(TerminalModel& model, QObject* parent) : QObject(parent), m_model(model)
{
    // The screen appears as the session ends; the reason lands a moment later.
    connect(&model, &TerminalModel::lastErrorChanged, this, &SignInFlow::takeSessionEnd);
    // Called once here as well, to pick up an error that was already set before the flow existed.
    takeSessionEnd();
}

void SignInFlow::takeSessionEnd()
{
    // Only a session that ended on its own leaves an error behind while signed
    // out (an expired sign-in); it stays until the trader tries again.
    if (m_busy || m_model.phase() != TerminalModel::Phase::signedOut || !m_model.lastError())
        return;
    // Skipped while busy, because runSignIn reports errors from the flow's own attempts.
    setProblem(m_model.lastError());
}

void SignInFlow::setStep(Step step)
{
    if (!detail::changeTo(m_step, step))
        return;
    emit stepChanged();
}

void SignInFlow::setQuery(const QString& query)
{
    if (!detail::changeTo(m_query, query))
        return;
    emit queryChanged();
    // Runs only on a real change, so the same text does not search again; the task runs on without
    // being awaited.
    search(query);
}

void SignInFlow::setBrokers(std::vector<Broker> brokers)
{
    if (!detail::changeTo(m_brokers, std::move(brokers)))
        return;
    emit brokersChanged();
}

void SignInFlow::setSearching(bool searching)
{
    if (!detail::changeTo(m_searching, searching))
        return;
    emit searchingChanged();
}

void SignInFlow::setSearchFailure(std::optional<QString> failure)
{
    if (!detail::changeTo(m_searchFailure, std::move(failure)))
        return;
    emit searchFailureChanged();
}

void SignInFlow::setServer(const QString& server)
{
    if (!detail::changeTo(m_server, server))
        return;
    emit serverChanged();
}

void SignInFlow::setLogin(const QString& login)
{
    if (!detail::changeTo(m_login, login))
        return;
    // Login, password and stay all share one signal.
    emit credentialsChanged();
}

void SignInFlow::setPassword(const QString& password)
{
    if (!detail::changeTo(m_password, password))
        return;
    emit credentialsChanged();
}

void SignInFlow::setStay(bool stay)
{
    if (!detail::changeTo(m_stay, stay))
        return;
    emit credentialsChanged();
}

void SignInFlow::setBusy(bool busy)
{
    if (!detail::changeTo(m_busy, busy))
        return;
    emit busyChanged();
}

void SignInFlow::setProblem(std::optional<QString> problem)
{
    if (!detail::changeTo(m_problem, std::move(problem)))
        return;
    emit problemChanged();
}

namespace {

// The member pointer picks the form field; the signal is sent only when that field changes.
template <class Setter>
void editDemo(signin::DemoForm& form, QString signin::DemoForm::*field, const QString& value, Setter emitChange)
{
    if (detail::changeTo(form.*field, value))
        emitChange();
}

} // namespace

void SignInFlow::setDemoName(const QString& name)
{
    editDemo(m_demo, &signin::DemoForm::name, name, [this] { emit demoChanged(); });
}

void SignInFlow::setDemoEmail(const QString& email)
{
    editDemo(m_demo, &signin::DemoForm::email, email, [this] { emit demoChanged(); });
}

void SignInFlow::setDemoBalance(const QString& balance)
{
    editDemo(m_demo, &signin::DemoForm::balance, balance, [this] { emit demoChanged(); });
}

void SignInFlow::setDemoLeverage(const QString& leverage)
{
    editDemo(m_demo, &signin::DemoForm::leverage, leverage, [this] { emit demoChanged(); });
}

void SignInFlow::setDemoPassword(const QString& password)
{
    editDemo(m_demo, &signin::DemoForm::password, password, [this] { emit demoChanged(); });
}

QCoro::Task<void> SignInFlow::search(QString text)
{
    // Any later search or change raises the counter, which marks this request as out of date.
    const quint64 generation = ++m_searchGeneration;
    const std::optional<QString> query = signin::searchQuery(text);
    // Each text is a new try: the last one's failure goes with it.
    setSearchFailure(std::nullopt);
    // A text that gives no query sends no request and clears the list; the counter bump above also
    // drops any older reply.
    if (!query) {
        m_latestSearchRunning = false;
        setBrokers({});
        co_return;
    }
    m_latestSearchRunning = true;
    setSearching(true);
    QPointer<SignInFlow> self(this);
    std::vector<Broker> found;
    std::optional<QString> failure;
    try {
        BrokersResponse reply = co_await m_model.api().brokers(*query, kSearchLimit);
        found = std::move(reply.items);
    } catch (...) {
        failure = localizedDescription(std::current_exception());
    }
    if (!self)
        co_return;
    // Example: typing "ab" starts search 1, then "abc" starts search 2. When reply 1 arrives,
    // search 2 is still running, so the spinner stays on until reply 2 clears it.
    if (generation != m_searchGeneration) {
        // A reply to an older text: dropped, but it may have been the last one running.
        if (!m_latestSearchRunning)
            setSearching(false);
        co_return;
    }
    m_latestSearchRunning = false;
    // On failure, found is empty, so the list is cleared along with setting the failure.
    setBrokers(std::move(found));
    setSearchFailure(std::move(failure));
    setSearching(false);
}

QCoro::Task<void> SignInFlow::choose(Broker broker)
{
    const quint64 generation = ++m_chooseGeneration;
    // The chosen broker is shown at once, before its servers arrive.
    if (detail::changeTo(m_broker, std::optional(broker)))
        emit brokerChanged();
    QPointer<SignInFlow> self(this);
    std::vector<ServerInfo> servers;
    // Built without a braced list: GCC 12 rejects initializer lists inside coroutines.
    QueryItems query;
    query.push_back(QueryItem{QString::fromLatin1("broker"), broker.name});
    try {
        servers = co_await m_model.api().get<std::vector<ServerInfo>>(QString::fromLatin1("/client/servers"),
                                                                      std::move(query), false);
    } catch (...) {
        // A failed load gives an empty server list; the step still moves on.
        servers.clear();
    }
    // Only the latest press moves the card.
    if (!self || generation != m_chooseGeneration)
        co_return;
    if (detail::changeTo(m_servers, std::move(servers)))
        emit serversChanged();
    // The first server is preselected; with none, the server is empty.
    setServer(m_servers.empty() ? QString() : m_servers.front().serverName);
    setStep(Step::credentials);
}

void SignInFlow::begin()
{
    setBusy(true);
    setProblem(std::nullopt);
}

template <class Reply, class Apply>
QCoro::Task<void> SignInFlow::runSignIn(QCoro::Task<Reply> request, Apply apply)
{
    QPointer<SignInFlow> self(this);
    // Taken as a raw pointer because the flow may be destroyed while the request runs.
    TerminalModel* model = &m_model;
    std::optional<Reply> reply;
    std::optional<QString> failure;
    try {
        reply = co_await std::move(request);
    } catch (...) {
        failure = localizedDescription(std::current_exception());
    }
    // The model outlives the screen; the screen goes once the phase moves.
    if (reply)
        co_await apply(*model, std::move(*reply));
    if (!self)
        co_return;
    if (failure)
        setProblem(failure);
    setBusy(false);
}

QCoro::Task<void> SignInFlow::submit()
{
    begin();
    // Spaces and tabs are trimmed from the login only; the password is sent exactly as typed.
    const QString login = signin::trimSpacesAndTabs(m_login);
    const std::optional<QString> server = m_server.isEmpty() ? std::nullopt : std::optional<QString>(m_server);
    // Read once here, so changing the option during the request has no effect on it.
    const bool remember = m_stay;
    return runSignIn(m_model.api().login(login, m_password, server),
                     [remember](TerminalModel& model, LoginResponse reply) {
                         model.adopt(reply.session, reply.token, remember);
                         // The model's start task is returned so runSignIn awaits it.
                         return model.start();
                     });
}

QCoro::Task<void> SignInFlow::createDemo()
{
    begin();
    const nlohmann::json body = signin::demoBody(m_demo);
    QPointer<SignInFlow> self(this);
    // Copied because the apply step may run after the flow is gone.
    const std::chrono::milliseconds pause = m_demoPause;
    return runSignIn(
        m_model.api().post<DemoCreateResponse>(QString::fromLatin1("/client/demo-accounts"), body, false),
        [self, pause](TerminalModel& model, DemoCreateResponse reply) -> QCoro::Task<void> {
            if (self) {
                // The result message is set only while the flow exists; the model still signs in
                // without it.
                self->m_demoResult = QString::fromLatin1("Account ") + reply.session.login +
                                     QString::fromUtf8(" is open. Signing you in…");
                emit self->demoResultChanged();
            }
            co_await QCoro::sleepFor(pause);
            // A new demo account is always remembered.
            model.adopt(reply.session, reply.token, true);
            co_await model.start();
        });
}

void SignInFlow::change()
{
    // The query is cleared directly, not through setQuery, so no search starts.
    if (!m_query.isEmpty()) {
        m_query.clear();
        emit queryChanged();
    }
    // A search still running answers an older text now.
    ++m_searchGeneration;
    m_latestSearchRunning = false;
    // The spinner turns off now rather than waiting for the old reply.
    setSearching(false);
    setSearchFailure(std::nullopt);
    setBrokers({});
    setStep(Step::broker);
}

void SignInFlow::openDemo()
{
    setStep(Step::demo);
    // Clears any earlier sign-in error so it does not show on the demo form.
    setProblem(std::nullopt);
}

// Unlike change, this keeps the query and the broker list.
void SignInFlow::backToSignIn() { setStep(Step::broker); }

} // namespace velmo
