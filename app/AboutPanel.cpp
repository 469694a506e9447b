#include "app/AboutPanel.h"

#include "design/Environment.h"
#include "design/EnvironmentValues.h"
#include "design/Fonts.h"
#include "design/VLButton.h"

#include <QApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace velmo::terminal {

namespace {

QLabel* line(const QString& text, const QFont& font)
{
    auto* label = new QLabel(text);
    // Plain text, so the strings are shown as written and never read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    label->setFont(font);
    return label;
}

} // namespace

AboutPanel::AboutPanel(QWidget* parent)
    : QDialog(parent), m_name(line(name, VLDesign::Font::system(14, QFont::Bold))),
      m_version(line(version, VLDesign::Font::system(11))), m_credits(line(credits, VLDesign::Font::system(11))),
      m_copyright(line(copyright, VLDesign::Font::system(10)))
{
    setWindowTitle(QStringLiteral("About Velmo"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 28, 40, 20);
    column->setSpacing(0);
    // SetFixedSize makes the dialog take exactly the layout's size hint and stay that size.
    column->setSizeConstraint(QLayout::SetFixedSize);
    // The icon and the spacing after it are added only when the application has an icon.
    if (const QIcon icon = QApplication::windowIcon(); !icon.isNull()) {
        auto* mark = new QLabel;
        mark->setPixmap(icon.pixmap(64, 64));
        mark->setAlignment(Qt::AlignHCenter);
        column->addWidget(mark);
        column->addSpacing(12);
    }
    column->addWidget(m_name);
    column->addSpacing(3);
    column->addWidget(m_version);
    column->addSpacing(14);
    column->addWidget(m_credits);
    column->addSpacing(4);
    column->addWidget(m_copyright);
    column->addSpacing(20);
    auto* ok = new VLDesign::VLButton(QStringLiteral("OK"), std::nullopt, VLDesign::VLTone::primary, false, true,
                                      [this] { accept(); });
    ok->setMinimumWidth(88);
    column->addWidget(ok, 0, Qt::AlignHCenter);
    ok->setFocus(Qt::OtherFocusReason);
    applyColours();
}

bool AboutPanel::event(QEvent* event)
{
    // The palette may have changed, so the label colours are reapplied before the base class
    // handles the event.
    if (event->type() == VLDesign::Environment::changeEventType())
        applyColours();
    return QDialog::event(event);
}

void AboutPanel::keyPressEvent(QKeyEvent* event)
{
    // The kit's button is no push button, so the dialog has no default one.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void AboutPanel::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), VLDesign::Env::palette(this).panel());
}

void AboutPanel::applyColours()
{
    const VLDesign::Palette& palette = VLDesign::Env::palette(this);
    const auto colour = [](QLabel* label, const QColor& c) {
        // Each label reads its text colour from the WindowText role of its own palette, so it gets
        // a copy with only that role changed.
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, c);
        label->setPalette(p);
    };
    colour(m_name, palette.text());
    colour(m_version, palette.textSecondary());
    colour(m_credits, palette.text());
    colour(m_copyright, palette.muted());
    update();
}

} // namespace velmo::terminal
