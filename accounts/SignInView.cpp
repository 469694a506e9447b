/*
 * Builds the sign-in screen as one card holding three steps (broker search, credentials, demo
 * account), shown one at a time over a painted backdrop. A SignInFlow created by the view holds
 * the state. Inputs write into the flow through its setters and slots. The flow's change signals
 * call the show methods, which read the flow back into the widgets, so values written to the flow
 * directly also reach the inputs. The backdrop, not the card, paints the card's shadow, fill and
 * edge from the card's mapped geometry, so any change to the card's size must repaint the
 * backdrop. applyPalette reapplies colours on environment changes and on show.
 */
#include "accounts/SignInView.h"

#include "accounts/BrokerAvatar.h"
#include "accounts/BrokerLogoCache.h"
#include "accounts/BrokerRow.h"
#include "accounts/SignInParts.h"
#include "accounts/SignInRules.h"
#include "core/APIClient.h"
#include "core/Defaults.h"
#include "core/TerminalModel.h"
#include "design/Environment.h"
#include "design/EnvironmentValues.h"
#include "design/FieldSelect.h"
#include "design/Fonts.h"
#include "design/RoundedRect.h"
#include "design/ScrollBarLook.h"
#include "design/Shadow.h"
#include "design/VLScroll.h"
#include "design/VLWebIcon.h"
#include "design/WebIcons.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QUrl>
#include <QVBoxLayout>

namespace velmo {

using namespace signin;

namespace {

// One radius is shared by the card's shadow, fill and edge paths, so changing it changes all three
// together.
constexpr qreal kCardRadius = 26;
constexpr int kCardWidth = 419;
// The card's usable width inside its 22-point side margins is 419 - 44 = 375, used as the wrapping
// width of the card's texts.
constexpr int kCardContentWidth = kCardWidth - 2 * 22;

const QString kLegalNotice = QStringLiteral(
    "Velmo is a trading-technology platform. It is software only: not a broker, not an exchange and not a "
    "financial adviser, and it never holds client money. Trading accounts, order execution and custody of funds "
    "are provided by the independent brokers you connect to. Trading leveraged products carries a high risk of "
    "losing money rapidly; only trade with money you can afford to lose. Nothing on this platform is investment "
    "advice, a recommendation or a solicitation to trade.");

// Builds a colour from 0–255 channels with a fractional alpha, for example rgb(20, 25, 50, 0.16)
// for the card shadow.
QColor rgb(int r, int g, int b, qreal alpha = 1)
{
    QColor c = QColor::fromRgbF(r / 255.0f, g / 255.0f, b / 255.0f);
    c.setAlphaF(float(alpha));
    return c;
}

// a and b are the glow's radii and x and y its centre, all as fractions of the area's width and
// height. stop is the gradient position where the colour has faded to clear.
struct Glow {
    QColor colour;
    qreal a, b, x, y, stop;
};

// The window behind the card: a base colour under three soft elliptical glows.
void paintBackdrop(QPainter& p, const QRectF& area, bool dark)
{
    const qreal W = area.width();
    const qreal H = area.height();
    p.fillRect(area, dark ? rgb(5, 7, 15) : rgb(237, 241, 251));
    const Glow darkGlows[] = {{rgb(16, 23, 64), 0.7, 0.6, 0.15, 0.06, 0.6},
                              {rgb(21, 26, 62), 0.75, 0.65, 0.88, 0.24, 0.62},
                              {rgb(10, 16, 36), 0.9, 0.85, 0.5, 1.08, 0.6}};
    const Glow lightGlows[] = {{rgb(234, 240, 254), 0.7, 0.6, 0.12, 0.08, 0.6},
                               {rgb(243, 246, 255), 0.75, 0.65, 0.88, 0.18, 0.6},
                               {rgb(228, 235, 251), 0.9, 0.8, 0.5, 1.05, 0.6}};
    // Worked example: in a 1000×800 area, the first dark glow centres at (150, 48) with radii 700
    // and 480, and is fully clear from 60% of those radii outward.
    for (const Glow& glow : dark ? darkGlows : lightGlows) {
        // The gradient's end radius is half the glow rectangle: the inscribed ellipse.
        const qreal rx = glow.a * W;
        const qreal ry = glow.b * H;
        // A zero radius would make the scale singular, so glows on an empty area are skipped.
        if (rx <= 0 || ry <= 0)
            continue;
        p.save();
        p.translate(area.left() + glow.x * W, area.top() + glow.y * H);
        // Scaling the unit square into the glow's bounding box turns one circular gradient of
        // radius 1 into the ellipse.
        p.scale(rx, ry);
        QRadialGradient gradient(QPointF(0, 0), 1);
        QColor clear = glow.colour;
        clear.setAlphaF(0);
        gradient.setColorAt(0, glow.colour);
        // The colours at stop and at 1 are both clear, so the ring beyond stop and the square's
        // corners outside the ellipse stay transparent.
        gradient.setColorAt(glow.stop, clear);
        gradient.setColorAt(1, clear);
        p.fillRect(QRectF(-1, -1, 2, 2), gradient);
        p.restore();
    }
}

// The content behind the chrome: the backdrop, and the card's shadow, fill and edge.
class SignInBackdrop : public QWidget {
public:
    // The card is painted by this widget, so the card pointer must be set before the first paint,
    // or only the backdrop is drawn.
    void setCard(QWidget* card) { m_card = card; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const VLDesign::Palette palette = VLDesign::Env::palette(this);
        const bool dark = palette.isDark();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintBackdrop(p, rect(), dark);
        if (!m_card)
            return;
        // The card's rectangle is mapped into backdrop coordinates on every paint, so it follows
        // the card's current position and size, provided the backdrop is repainted when they
        // change.
        const QRectF card(m_card->mapTo(this, QPoint(0, 0)), m_card->size());
        VLDesign::paintShadow(p, card, kCardRadius, VLDesign::Shadow{rgb(20, 25, 50, 0.16), 24, QPointF(0, 16)});
        const QPainterPath shape = VLDesign::roundedRectPath(card, kCardRadius);
        p.fillPath(shape, cardFill(dark));
        p.setPen(QPen(rgb(255, 255, 255, dark ? 0.09 : 0.7), 1));
        // The 1-point edge is inset by half a point so its stroke lies on pixel centres, and its
        // radius shrinks to match.
        p.drawPath(VLDesign::roundedRectPath(card.adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius - 0.5));
    }

private:
    QWidget* m_card = nullptr;
};

// A vertical layout with no margins and no spacing; callers add their own padding.
QVBoxLayout* column(QWidget* owner)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// Every select built here gets the same metrics. The colours passed now are only initial values,
// because applyPalette resets them whenever the palette changes.
VLDesign::FieldSelect* makeSelect(const QList<VLDesign::FieldSelect::Option>& options, const QString& selection,
                                  const QString& placeholder, bool dark)
{
    return new VLDesign::FieldSelect(options, selection, placeholder, 47, 11, 16, 12, listGlass(dark, 0.55),
                                     glassEdge(dark, 0.16));
}

} // namespace

// The flow is created first and parented to the view, so the step builders below can read its
// initial values and connect to it.
SignInView::SignInView(TerminalModel& model, Chrome chrome, QWidget* parent)
    : QWidget(parent), m_flow(new SignInFlow(model, this))
{
    auto* backdrop = new SignInBackdrop;
    m_backdrop = backdrop;

    m_card = new QWidget;
    m_card->setFixedWidth(kCardWidth);
    auto* cardColumn = column(m_card);
    cardColumn->setContentsMargins(22, 22, 22, 20);
    cardColumn->addWidget(new VLMark(54), 0, Qt::AlignHCenter);
    cardColumn->addSpacing(16);
    m_problem = new WrappedText({}, VLDesign::Font::system(11.5), &VLDesign::Palette::sell, 0, Qt::AlignHCenter);
    m_problem->setLayoutWidth(kCardContentWidth);
    m_problemBox = padded(m_problem, 0, 10);
    cardColumn->addWidget(m_problemBox);
    // This order must match the flow's step values, because showStep uses int(m_flow->step()) as
    // the index into m_steps.
    m_steps[0] = makeBrokerStep();
    m_steps[1] = makeCredentialsStep();
    m_steps[2] = makeDemoStep();
    for (QWidget* step : m_steps)
        cardColumn->addWidget(step);
    backdrop->setCard(m_card);

    // Equal stretches above and below centre the card and footer vertically. The 14-point spacings
    // keep them off the edges when the window is short.
    auto* centre = new QVBoxLayout(backdrop);
    centre->setContentsMargins(20, 20, 20, 20);
    centre->setSpacing(0);
    centre->addSpacing(14);
    centre->addStretch(1);
    centre->addWidget(m_card, 0, Qt::AlignHCenter);
    centre->addWidget(makeFooter(), 0, Qt::AlignHCenter);
    centre->addSpacing(14);
    centre->addStretch(1);

    auto* layout = column(this);
    // When a chrome callback is given, it wraps the backdrop and its result is what fills the
    // view.
    layout->addWidget(chrome ? chrome(backdrop) : backdrop);

    connect(m_flow, &SignInFlow::stepChanged, this, &SignInView::showStep);
    connect(m_flow, &SignInFlow::brokersChanged, this, &SignInView::showBrokers);
    // Searching and failure changes also go to showBrokers. It rebuilds rows only when the list
    // itself differs, so these signals only update the hint and page.
    connect(m_flow, &SignInFlow::searchingChanged, this, &SignInView::showBrokers);
    connect(m_flow, &SignInFlow::searchFailureChanged, this, &SignInView::showBrokers);
    connect(m_flow, &SignInFlow::brokerChanged, this, &SignInView::showServers);
    connect(m_flow, &SignInFlow::serversChanged, this, &SignInView::showServers);
    connect(m_flow, &SignInFlow::serverChanged, this, &SignInView::showServers);
    connect(m_flow, &SignInFlow::busyChanged, this, &SignInView::showBusy);
    connect(m_flow, &SignInFlow::problemChanged, this, &SignInView::showProblem);
    // The notice shows only while the flow holds a demo result, and its text is cleared when the
    // result is gone.
    connect(m_flow, &SignInFlow::demoResultChanged, this, [this] {
        m_notice->setText(m_flow->demoResult().value_or(QString()));
        m_noticeBox->setVisible(m_flow->demoResult().has_value());
    });
    // Values written to the flow directly show in their inputs.
    connect(m_flow, &SignInFlow::credentialsChanged, this, [this] {
        m_login->setText(m_flow->login());
        m_password->setText(m_flow->password());
        m_stay->setChecked(m_flow->stay());
    });
    connect(m_flow, &SignInFlow::demoChanged, this, [this] {
        const signin::DemoForm& demo = m_flow->demo();
        m_demoInputs[0]->setText(demo.name);
        m_demoInputs[1]->setText(demo.email);
        m_demoInputs[2]->setText(demo.password);
        m_balance->setSelection(demo.balance);
        m_leverage->setSelection(demo.leverage);
    });
    connect(m_flow, &SignInFlow::queryChanged, this, [this] {
        // The text is written back only when it differs. setText would otherwise move the cursor
        // to the end after each edit the user typed.
        if (m_search->text() != m_flow->query())
            m_search->setText(m_flow->query());
        showSearchText();
        // The words under the list follow the text: a short one asks for more
        // letters even while an older search still runs.
        showBrokers();
    });
    // Each show method runs once here, so the widgets start from the flow's current state instead
    // of waiting for a first signal.
    showStep();
    showBrokers();
    showServers();
    showBusy();
    showProblem();
    applyPalette();
}

SignInView::~SignInView() = default;

bool SignInView::event(QEvent* event)
{
    // Palette and snapshot mode are read from the widget's environment, so they are re-read on
    // each environment change and each time the view is shown.
    if (VLDesign::Environment::isChange(event) || event->type() == QEvent::Show)
        applyPalette();
    return QWidget::event(event);
}

void SignInView::showSearchText()
{
    // In snapshot mode the line edit is swapped for a static caption. The caption shows the query,
    // or the placeholder in the muted role when the query is empty.
    const bool snapshot = VLDesign::Env::snapshotMode(this);
    m_search->setVisible(!snapshot);
    m_searchStatic->setVisible(snapshot);
    const bool empty = m_flow->query().isEmpty();
    m_searchStatic->setText(empty ? m_search->placeholderText() : m_flow->query());
    m_searchStatic->setRole(empty ? &VLDesign::Palette::muted : &VLDesign::Palette::text);
}

void SignInView::applyPalette()
{
    showSearchText();
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    const bool dark = palette.isDark();
    // The selects were built with the palette of construction time; here their glass and edge
    // follow the current one.
    for (VLDesign::FieldSelect* select : {m_serverSelect, m_balance, m_leverage})
        select->setColors(listGlass(dark, 0.55), glassEdge(dark, 0.16));
    m_searchGlyph->setColor(palette.muted());
    QColor faint = palette.muted();
    // The empty-list glyph uses the muted colour at half its alpha, so it reads fainter than the
    // search glyph.
    faint.setAlphaF(faint.alphaF() * 0.5f);
    m_emptyGlyph->setColor(faint);
    // The line edit sits on the glass box, so its base is transparent and its text, placeholder
    // and selection colours come from the design palette.
    QPalette colours = m_search->palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, palette.text());
    colours.setColor(QPalette::PlaceholderText, palette.muted());
    colours.setColor(QPalette::Highlight, palette.selection());
    colours.setColor(QPalette::HighlightedText, palette.text());
    m_search->setPalette(colours);
    // The scroll area may not exist yet, in which case the scroll bar look is left unchanged.
    if (QScrollArea* area = m_listScroll->scrollArea()) {
        QColor thumb = palette.muted();
        thumb.setAlphaF(0.45);
        VLDesign::applyScrollBarLook(*area, thumb);
    }
}

QWidget* SignInView::makeBrokerStep()
{
    auto* step = new QWidget;
    auto* layout = column(step);
    layout->addWidget(titleBlock(QStringLiteral("Sign In to Velmo"), QStringLiteral("Choose your broker to continue")));

    // The search box.
    auto* box = new GlassBox(14, 0.55, 0.16);
    box->setFixedHeight(49);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(13, 0, 13, 0);
    row->setSpacing(6); // the line edit's own 2 points make the 8
    m_searchGlyph = new VLDesign::VLWebIcon(VLDesign::WebIcons::search, 15, 2, QColor());
    row->addWidget(m_searchGlyph);
    m_search = new QLineEdit;
    m_search->setFrame(false);
    m_search->setPlaceholderText(QStringLiteral("Search broker…"));
    m_search->setFont(VLDesign::Font::system(16));
    m_search->setClearButtonEnabled(false);
    row->addWidget(m_search, 1);
    m_searchStatic = new Caption({}, VLDesign::Font::system(16), &VLDesign::Palette::muted);
    m_searchStatic->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(m_searchStatic, 1);
    // textEdited fires only for user edits, not for setText. Writing the query back in the
    // queryChanged handler therefore does not loop into setQuery.
    connect(m_search, &QLineEdit::textEdited, m_flow, &SignInFlow::setQuery);
    layout->addWidget(padded(box, 0, 14));

    // The broker list: rows, or the hint.
    auto* list = new GlassBox(16, 0.4, 0.14);
    list->setFixedHeight(120);
    // Page 0 holds the empty-state hint and page 1 the scrolling rows; showBrokers picks the page
    // from whether the list is empty.
    m_listPages = new QStackedLayout(list);
    auto* empty = new QWidget;
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setContentsMargins(16, 16, 16, 16);
    emptyColumn->setSpacing(8);
    emptyColumn->addStretch(1);
    m_emptyGlyph = new VLDesign::VLWebIcon(VLDesign::WebIcons::search, 26, 1.7, QColor());
    emptyColumn->addWidget(m_emptyGlyph, 0, Qt::AlignHCenter);
    m_hint = new WrappedText(kSearchHint, VLDesign::Font::system(12), &VLDesign::Palette::muted, 6, Qt::AlignHCenter);
    // The hint wraps inside the page's 16-point margins: 375 - 32 = 343.
    m_hint->setLayoutWidth(kCardContentWidth - 2 * 16);
    emptyColumn->addWidget(m_hint);
    emptyColumn->addStretch(1);
    m_listPages->addWidget(empty);
    m_rows = new QWidget;
    auto* rowsColumn = new QVBoxLayout(m_rows);
    rowsColumn->setContentsMargins(6, 6, 6, 6);
    rowsColumn->setSpacing(2);
    m_listScroll = new VLDesign::VLScroll(m_rows);
    m_listPages->addWidget(m_listScroll);
    layout->addWidget(list);

    auto* divider = new Divider;
    layout->addWidget(padded(divider, 18, 12));
    m_demoLink = new TextButton(QStringLiteral("Open a Free Velmo Demo Account →"), 12.5, QFont::DemiBold,
                                &VLDesign::Palette::accent);
    connect(m_demoLink, &QAbstractButton::clicked, m_flow, &SignInFlow::openDemo);
    layout->addWidget(m_demoLink, 0, Qt::AlignHCenter);
    auto* legal = new WrappedText(kLegalNotice, VLDesign::Font::system(9.5), &VLDesign::Palette::muted, 2.2,
                                  Qt::AlignHCenter, 0.8);
    legal->setLayoutWidth(kCardContentWidth - 2 * 2);
    auto* legalBox = padded(legal, 14, 0);
    // padded's margins are replaced by 2 points on each side and 14 on top, matching the 2 * 2
    // taken from the wrapping width.
    legalBox->layout()->setContentsMargins(2, 14, 2, 0);
    layout->addWidget(legalBox);

    return step;
}

QWidget* SignInView::makeCredentialsStep()
{
    auto* step = new QWidget;
    auto* layout = column(step);
    // The select colours use the palette at build time; applyPalette corrects them later.
    const bool dark = VLDesign::Env::palette(this).isDark();

    auto* header = new GlassBox(16, 0.55, 0.16);
    header->setFixedHeight(60);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(11);
    // The avatar starts with no name and no logo; showServers fills it once the flow has a broker.
    m_avatar = new BrokerAvatar({}, std::nullopt, 34);
    row->addWidget(m_avatar);
    m_brokerName = new Caption({}, VLDesign::Font::system(13.5, QFont::Bold), &VLDesign::Palette::text);
    row->addWidget(m_brokerName, 1);
    m_change = new TextButton(QStringLiteral("Change"), 11.5, QFont::DemiBold, &VLDesign::Palette::accent);
    connect(m_change, &QAbstractButton::clicked, m_flow, &SignInFlow::change);
    row->addWidget(m_change);
    layout->addWidget(padded(header, 0, 16));

    m_serverSelect = makeSelect({}, {}, QStringLiteral("Choose a server"), dark);
    // User choices go to the flow, and showServers writes the options and selection back from it.
    connect(m_serverSelect, &VLDesign::FieldSelect::selectionEdited, m_flow, &SignInFlow::setServer);
    layout->addWidget(labeledField(QStringLiteral("Server"), m_serverSelect));

    m_login = new PlainInput(QStringLiteral("Account number"), PlainInput::Kind::plain);
    connect(m_login, &PlainInput::edited, m_flow, &SignInFlow::setLogin);
    layout->addWidget(labeledField(QStringLiteral("Login"), m_login));

    m_password = new PlainInput(QStringLiteral("Password"), PlainInput::Kind::secure);
    m_password->setEdge(QColor::fromRgbF(1, 1, 1, 0.08f));
    connect(m_password, &PlainInput::edited, m_flow, &SignInFlow::setPassword);
    layout->addWidget(labeledField(QStringLiteral("Password"), m_password));

    auto* keep = new QWidget;
    keep->setFixedHeight(16);
    auto* keepRow = new QHBoxLayout(keep);
    keepRow->setContentsMargins(0, 0, 0, 0);
    keepRow->setSpacing(7);
    m_stay = new CheckBox;
    // The checkbox starts from the flow's value; later changes to the flow arrive through
    // credentialsChanged.
    m_stay->setChecked(m_flow->stay());
    connect(m_stay, &QAbstractButton::toggled, m_flow, &SignInFlow::setStay);
    keepRow->addWidget(m_stay);
    keepRow->addWidget(new Caption(QStringLiteral("Keep Me Signed In"), VLDesign::Font::system(13),
                                   &VLDesign::Palette::textQuiet));
    keepRow->addStretch(1);
    layout->addWidget(padded(keep, 0, 18));

    m_signIn = new PrimaryButton(QStringLiteral("Sign In"));
    // The lambda drops the clicked flag, so submit is called with no arguments.
    connect(m_signIn, &QAbstractButton::clicked, m_flow, [this] { m_flow->submit(); });
    layout->addWidget(m_signIn);
    return step;
}

QWidget* SignInView::makeDemoStep()
{
    auto* step = new QWidget;
    auto* layout = column(step);
    const bool dark = VLDesign::Env::palette(this).isDark();
    layout->addWidget(titleBlock(QStringLiteral("Open a Demo Account"),
                                 QStringLiteral("Trade risk-free on Velmo with virtual funds")));

    auto* name = new PlainInput(QStringLiteral("e.g. Jane Doe"), PlainInput::Kind::plain);
    connect(name, &PlainInput::edited, m_flow, &SignInFlow::setDemoName);
    layout->addWidget(labeledField(QStringLiteral("Your Name"), name));
    auto* email = new PlainInput(QStringLiteral("jane@example.com"), PlainInput::Kind::plain);
    connect(email, &PlainInput::edited, m_flow, &SignInFlow::setDemoEmail);
    layout->addWidget(labeledField(QStringLiteral("Email"), email));

    QList<VLDesign::FieldSelect::Option> balances;
    // Each balance keeps its raw digits as the value sent to the flow and its money() text as the
    // label.
    for (const char* value : {"1000", "5000", "10000", "50000", "100000"})
        balances.append({QString::fromLatin1(value), money(QString::fromLatin1(value))});
    m_balance = makeSelect(balances, m_flow->demo().balance, {}, dark);
    connect(m_balance, &VLDesign::FieldSelect::selectionEdited, m_flow, &SignInFlow::setDemoBalance);
    layout->addWidget(labeledField(QStringLiteral("Starting Balance"), m_balance));

    QList<VLDesign::FieldSelect::Option> leverages;
    for (const char* value : {"50", "100", "200", "500"})
        leverages.append({QString::fromLatin1(value), QStringLiteral("1:") + QString::fromLatin1(value)});
    m_leverage = makeSelect(leverages, m_flow->demo().leverage, {}, dark);
    connect(m_leverage, &VLDesign::FieldSelect::selectionEdited, m_flow, &SignInFlow::setDemoLeverage);
    layout->addWidget(labeledField(QStringLiteral("Leverage"), m_leverage));

    auto* password = new PlainInput(QStringLiteral("Leave blank to auto-generate"), PlainInput::Kind::secure, false);
    connect(password, &PlainInput::edited, m_flow, &SignInFlow::setDemoPassword);
    layout->addWidget(labeledField(QStringLiteral("Password  (optional - min 12 characters)"), password));
    // This order (name, email, password) is the order the demoChanged handler writes the form back
    // in.
    m_demoInputs = {name, email, password};

    m_notice = new WrappedText({}, VLDesign::Font::system(11.5), &VLDesign::Palette::up, 0, Qt::AlignHCenter);
    m_notice->setLayoutWidth(kCardContentWidth);
    m_noticeBox = padded(m_notice, 0, 10);
    // The notice starts hidden; the demoResultChanged handler shows it only while a result is
    // present.
    m_noticeBox->hide();
    layout->addWidget(m_noticeBox);

    m_createDemo = new PrimaryButton(QStringLiteral("Create Demo Account"));
    connect(m_createDemo, &QAbstractButton::clicked, m_flow, [this] { m_flow->createDemo(); });
    layout->addWidget(m_createDemo);
    m_back = new TextButton(QStringLiteral("Back to sign in"), 11.5, std::nullopt, &VLDesign::Palette::muted);
    connect(m_back, &QAbstractButton::clicked, m_flow, &SignInFlow::backToSignIn);
    layout->addSpacing(12);
    layout->addWidget(m_back, 0, Qt::AlignHCenter);
    return step;
}

QWidget* SignInView::makeFooter()
{
    auto* footer = new QWidget;
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 12, 0, 0);
    // The link keeps room for its ring on each side: the gap still reads as a space.
    row->setSpacing(2);
    row->addWidget(new Caption(QStringLiteral("© 2026 Velmo Technologies ·"), VLDesign::Font::system(11),
                               &VLDesign::Palette::muted));
    m_legal = new TextButton(QStringLiteral("Terms & Policies"), 11, std::nullopt, &VLDesign::Palette::muted);
    // The address is rebuilt on every click, so a host stored in the defaults after the screen was
    // built is still used.
    connect(m_legal, &QAbstractButton::clicked, this, [this] {
        const QUrl url = legalUrl();
        if (url.isValid())
            QDesktopServices::openUrl(url);
    });
    row->addWidget(m_legal);
    return footer;
}

QUrl SignInView::legalUrl() const
{
    // The trailing slash is stripped so that appending "/legal" does not produce a double slash.
    const QString defaultHost = APIClient::defaultBaseURL().toString(QUrl::StripTrailingSlash);
    const std::optional<QString> host = m_flow->model().defaults().string(TerminalModel::hostKey);
    const QUrl url(legalAddress(host, defaultHost), QUrl::StrictMode);
    // StrictMode parsing plus the scheme and host checks refuse a host with no scheme: "example"
    // gives "example/legal", which has neither a scheme nor a host. An empty QUrl makes the click
    // do nothing.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return {};
    return url;
}

void SignInView::showStep()
{
    const int index = int(m_flow->step());
    // A step left with the focus in it (a broker chosen, "Back" pressed)
    // hands the focus to the new step's first field, not to whatever the
    // focus chain reaches next.
    const QWidget* focus = QApplication::focusWidget();
    bool focusLeaves = false;
    // This must be worked out before the old step is hidden, because hiding it would already move
    // the focus elsewhere.
    for (int i = 0; i < 3; ++i)
        focusLeaves = focusLeaves || (i != index && focus && m_steps[i]->isAncestorOf(focus));
    for (int i = 0; i < 3; ++i)
        m_steps[i]->setVisible(i == index);
    if (focusLeaves) {
        // The first field; a button ("Change") only when there is none.
        QWidget* step = m_steps[index];
        QWidget* first = nullptr;
        // Walks the focus chain from the step until it wraps back to it. It keeps the first
        // focusable, visible and enabled descendant that is not a button, and takes the first
        // button only as a fallback.
        for (QWidget* w = step->nextInFocusChain(); w && w != step; w = w->nextInFocusChain()) {
            if (!step->isAncestorOf(w) || !(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(step) || !w->isEnabled())
                continue;
            if (!qobject_cast<QAbstractButton*>(w)) {
                first = w;
                break;
            }
            first = first ? first : w;
        }
        // The ring shows there only if the keys chose the broker: a click
        // on the row put the window's keyboard cue away.
        if (first)
            first->setFocus(Qt::OtherFocusReason);
    }
    // The card's height depends on the visible step, so its geometry and the backdrop that paints
    // it are both refreshed.
    m_card->updateGeometry();
    m_backdrop->update();
}

void SignInView::showBrokers()
{
    // Rows are rebuilt only when the list changes; the search keeps its rows while it runs.
    auto* rowsLayout = static_cast<QVBoxLayout*>(m_rows->layout());
    const std::vector<Broker>& brokers = m_flow->brokers();
    std::vector<BrokerRow*> rows = brokerRows();
    // The lists match when they have the same length and each row's broker equals the broker at
    // the same index.
    bool same = rows.size() == brokers.size();
    for (std::size_t i = 0; same && i < rows.size(); ++i)
        same = rows[i]->broker() == brokers[i];
    if (!same) {
        // Deleting the rows and then taking out every remaining item, the old stretch too, leaves
        // the layout empty before it is refilled.
        for (BrokerRow* row : rows)
            delete row;
        while (QLayoutItem* item = rowsLayout->takeAt(0))
            delete item;
        for (const Broker& broker : brokers) {
            // Each callback captures the flow pointer and its own copy of the broker, so a click
            // does not depend on the flow's list after a later rebuild.
            rowsLayout->addWidget(new BrokerRow(broker, [flow = m_flow, broker] { flow->choose(broker); }));
        }
        rowsLayout->addStretch(1);
        // Rows come after the footer was made: Tab still reads them in place,
        // after the search and before the footer's link.
        QWidget* previous = m_search;
        for (BrokerRow* row : brokerRows()) {
            setTabOrder(previous, row);
            previous = row;
        }
        // Tab order is chained search → rows → demo link → terms link; a link that does not exist
        // yet is skipped.
        for (QWidget* next : {static_cast<QWidget*>(m_demoLink), static_cast<QWidget*>(m_legal)}) {
            if (next) {
                setTabOrder(previous, next);
                previous = next;
            }
        }
    }
    m_hint->setText(signin::listHint(m_flow->searching(), m_flow->query(), m_flow->searchFailure()));
    // The hint is updated even when rows are shown, so it is already correct when the list
    // empties.
    m_listPages->setCurrentIndex(brokers.empty() ? 0 : 1);
}

std::vector<BrokerRow*> SignInView::brokerRows() const
{
    std::vector<BrokerRow*> rows;
    for (BrokerRow* row : m_rows->findChildren<BrokerRow*>(Qt::FindDirectChildrenOnly))
        rows.push_back(row);
    // findChildren gives creation order, which is list order.
    return rows;
}

// Empty while rows are shown; otherwise the hint text on the empty page.
QString SignInView::listHint() const { return m_listPages->currentIndex() == 0 ? m_hint->text() : QString(); }

QLineEdit* SignInView::loginField() const { return m_login->editor(); }

QLineEdit* SignInView::passwordField() const { return m_password->editor(); }

void SignInView::showServers()
{
    const std::optional<Broker>& broker = m_flow->broker();
    // With no broker, the avatar and the name are cleared rather than left showing the previous
    // broker.
    m_avatar->setBroker(broker ? broker->name : QString(), broker ? broker->logo : std::nullopt);
    m_brokerName->setText(broker ? broker->name : QString());
    QList<VLDesign::FieldSelect::Option> options;
    for (const ServerInfo& server : m_flow->servers())
        options.append({server.serverName, server.serverName});
    m_serverSelect->setOptions(options);
    // Options are set before the selection, so the flow's server is matched against the new server
    // names rather than the previous broker's.
    m_serverSelect->setSelection(m_flow->server());
}

void SignInView::showBusy()
{
    const bool busy = m_flow->busy();
    // While busy, both buttons are retitled and disabled, so neither request can be started again
    // until the flow clears busy.
    m_signIn->setTitle(busy ? QStringLiteral("Signing in…") : QStringLiteral("Sign In"));
    m_signIn->setEnabled(!busy);
    m_createDemo->setTitle(busy ? QStringLiteral("Opening…") : QStringLiteral("Create Demo Account"));
    m_createDemo->setEnabled(!busy);
}

void SignInView::showProblem()
{
    m_problem->setText(m_flow->problem().value_or(QString()));
    // The problem box changes the card's height, so the backdrop that paints the card is
    // repainted.
    m_problemBox->setVisible(m_flow->problem().has_value());
    m_backdrop->update();
}

// Reads as empty while the box is hidden, even if the label still holds old text.
QString SignInView::problem() const { return m_problemBox->isHidden() ? QString() : m_problem->text(); }

QString SignInView::demoNotice() const { return m_noticeBox->isHidden() ? QString() : m_notice->text(); }

} // namespace velmo
