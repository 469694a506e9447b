/*
 * A select stacks an optional caption above a box child that only supplies geometry and keyboard
 * focus; the select itself paints the box and takes its clicks. The options and selection live
 * here, and their titles are pushed into a MenuPopup in option order, so the menu's chosen index
 * maps straight back into m_options through pick. setSelection is the programmatic path and emits
 * selectionChanged on a change; pick, the user path, also emits selectionEdited every time.
 * Environment changes re-run applyEnvironment, which sizes the box, sets its ring radius and
 * recolours the caption for sheet or normal placement.
 */
#include "design/VLSelect.h"

#include "design/Environment.h"
#include "design/EnvironmentValues.h"
#include "design/FocusRing.h"
#include "design/Fonts.h"
#include "design/RoundedRect.h"
#include "design/VLIcon.h"
#include "design/detail/ControlAccessibles.h"
#include "design/detail/MenuPopup.h"
#include "design/detail/TextEntry.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace VLDesign {

namespace {

constexpr int selectPadding = 8;
constexpr int chevronSide = 11;
constexpr int titleChevronGap = 4; // the spacer's least length; the stack adds 6 on each side
constexpr int stackSpacing = 6;

// Compares titles only; the four-iterator std::equal also returns false when the lengths differ.
bool sameTitles(const Options& a, const Options& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const Option& x, const Option& y) { return x.title == y.title; });
}

} // namespace

// The sheet variant uses tile colours and a text-coloured title; elsewhere surface, borderSoft and
// textTertiary.
VLSelect::Colors VLSelect::colors(const Palette& palette, bool inSheet)
{
    if (inSheet)
        return {palette.sheetTile(), palette.sheetTileBorder(), palette.text(), palette.muted()};
    return {palette.surface(), palette.borderSoft(), palette.textTertiary(), palette.muted()};
}

VLSelect::VLSelect(const std::optional<QString>& label, const Options& options, const QVariant& selection,
                   QWidget* parent)
    : QWidget(parent), m_label(label), m_options(options), m_selection(selection), m_box(new QWidget(this)),
      m_menu(new detail::MenuPopup(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    if (m_label) {
        m_caption = detail::plainLabel(*m_label, Font::vlLabel(), this);
        column->addWidget(m_caption);
    }
    column->addWidget(m_box);
    // The box draws in the select's paintEvent and its clicks reach the select.
    m_box->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The keys go to the box, where the ring shows: a pop-up button.
    detail::installControlAccessibles();
    m_box->setFocusPolicy(Qt::TabFocus);
    setFocusProxy(m_box);
    // The listed key combinations on the box all lead to open().
    pressKeys(m_box,
              {QKeyCombination(Qt::Key_Space), QKeyCombination(Qt::Key_Return), QKeyCombination(Qt::Key_Enter),
               QKeyCombination(Qt::AltModifier, Qt::Key_Down)},
              [this] { open(); });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // chosen carries a menu row index, which equals the option index because rebuildMenu keeps
    // option order.
    connect(m_menu, &detail::MenuPopup::chosen, this, &VLSelect::pick);
    rebuildMenu();
    applyEnvironment();
}

void VLSelect::setOptions(const Options& options)
{
    if (options == m_options)
        return;
    // Options [A=1, B=2] replaced by [A=10, B=20] keep the menu, since only values changed; the
    // repaint below still runs because the selection may now match another title.
    const bool rebuild = !sameTitles(options, m_options);
    m_options = options;
    if (rebuild)
        rebuildMenu();
    update();
}

void VLSelect::setSelection(const QVariant& value)
{
    // Equal values emit nothing; pick relies on this so a re-chosen option emits only
    // selectionEdited.
    if (value == m_selection)
        return;
    m_selection = value;
    update();
    Q_EMIT selectionChanged(m_selection);
}

QString VLSelect::currentTitle() const
{
    const int index = indexOfValue(m_options, m_selection);
    // A negative index means no option holds the selection, which shows as an empty title.
    return index >= 0 ? m_options[index].title : QString();
}

QRect VLSelect::boxRect() const
{
    return m_box->geometry();
}

void VLSelect::rebuildMenu()
{
    QStringList titles;
    titles.reserve(m_options.size());
    for (const Option& option : m_options)
        titles.append(option.title);
    m_menu->setTitles(titles);
}

void VLSelect::pick(int index)
{
    // An index outside the options is ignored.
    if (index < 0 || index >= m_options.size())
        return;
    const QVariant value = m_options[index].value;
    setSelection(value);
    Q_EMIT selectionEdited(value);
}

void VLSelect::open()
{
    if (Env::snapshotMode(this))
        return;
    // Below the box and as wide; no row is marked.
    const QRect box = boxRect();
    // Global position just below the box's bottom-left corner, with the menu as wide as the box.
    m_menu->popup(mapToGlobal(box.bottomLeft() + QPoint(0, 3)), box.width());
}

QSize VLSelect::sizeHint() const
{
    const qreal title = QFontMetricsF(Font::vlControlStrong()).horizontalAdvance(currentTitle());
    // The hint widens with the selected title: a title 50.2 wide gives 51 + 16 + 12 + 4 + 11 = 94;
    // the height comes from the column layout.
    const int width = int(std::ceil(title)) + 2 * selectPadding + 2 * stackSpacing + titleChevronGap + chevronSide;
    return {width, QWidget::sizeHint().height()};
}

void VLSelect::applyEnvironment()
{
    m_box->setFixedHeight(Env::inSheet(this) ? 34 : 31);
    // The ring radius matches the corner radius paintEvent uses, 11 in a sheet and 4 elsewhere.
    FocusRing::mark(m_box, Env::inSheet(this) ? 11 : 4);
    if (m_caption)
        detail::setTextColor(*m_caption, Env::palette(this).muted());
    update();
}

bool VLSelect::event(QEvent* event)
{
    if (Environment::isChange(event))
        applyEnvironment();
    return QWidget::event(event);
}

void VLSelect::mousePressEvent(QMouseEvent* event)
{
    // The box ignores the mouse, so its clicks land here; only a left press inside the box opens
    // the menu, anything else goes to QWidget.
    if (event->button() == Qt::LeftButton && boxRect().contains(event->position().toPoint())) {
        event->accept();
        open();
        return;
    }
    QWidget::mousePressEvent(event);
}

void VLSelect::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool sheet = Env::inSheet(this);
    const Colors now = colors(Env::palette(this), sheet);
    const qreal radius = sheet ? 11 : 4;
    const QRectF box = boxRect();
    painter.fillPath(roundedRectPath(box, radius), now.fill);
    // Inset by half the line so the whole 1 pt border shows.
    painter.strokePath(roundedRectPath(box.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5), QPen(now.border, 1));

    // An 11-square chevron set 8 in from the box's right edge and centred vertically.
    const QRectF chevron(box.right() - selectPadding - chevronSide, box.center().y() - chevronSide / 2.0,
                         chevronSide, chevronSide);
    VLIcon::paint(painter, VLIcon::Name::chevronDown, chevron, 2, now.chevron);

    // The title runs from the left padding to 16 before the chevron; a box 94 wide at x 0 puts the
    // chevron at 75, leaving 75 − 16 − 8 = 51 for the title, the same width sizeHint reserved.
    const QRectF title(box.left() + selectPadding, box.top(),
                       chevron.left() - stackSpacing * 2 - titleChevronGap - box.left() - selectPadding,
                       box.height());
    const QFont& font = Font::vlControlStrong();
    painter.setFont(font);
    painter.setPen(now.title);
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(font).elidedText(currentTitle(), Qt::ElideRight, std::max<qreal>(0, title.width())));
    // The box holds the keys; its ring is drawn here, with the box.
    FocusRing::paint(painter, m_box, box, radius);
}

} // namespace VLDesign
