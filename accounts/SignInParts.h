#pragma once
// The building blocks of the sign-in card: the glass colours, the rounded
// glass box that frames inputs and lists, the plain and secure inputs, the
// primary button, text buttons, the checkbox, wrapped text with its own line
// spacing, the application mark and the small layout helpers. Private to the
// sign-in screen; nothing else includes this.
#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;

namespace VLDesign {
class Palette;
}

namespace velmo::signin {

// The fixed colours of the screen, by the palette's dark flag alone; the
// opacity of the last two applies to the light palette only.
QColor cardFill(bool dark);
QColor listGlass(bool dark, qreal opacity);
QColor glassEdge(bool dark, qreal opacity);

// A palette role, read when painting.
using Role = const QColor& (VLDesign::Palette::*)() const;

// A rounded rectangle filled with listGlass and stroked with glassEdge (or a
// fixed edge colour); its children lie inside.
class GlassBox : public QWidget {
    Q_OBJECT
public:
    GlassBox(qreal radius, qreal fillOpacity, qreal edgeOpacity, QWidget* parent = nullptr);
    void setEdge(std::optional<QColor> edge);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_radius;
    qreal m_fillOpacity;
    qreal m_edgeOpacity;
    std::optional<QColor> m_edge;
};

// A single-line input in the shared frame: 47 high, 12 padding, 16 pt. In
// snapshot mode a static text takes the editor's place (secure inputs show
// one "•" per character) unless `staticInSnapshot` is off.
class PlainInput : public GlassBox {
    Q_OBJECT
public:
    enum class Kind { plain, secure };
    PlainInput(const QString& placeholder, Kind kind, bool staticInSnapshot = true, QWidget* parent = nullptr);

    QLineEdit* editor() const { return m_editor; }
    QString text() const;
    // A programmatic write; emits nothing.
    void setText(const QString& text);
    // What the snapshot picture shows in the editor's place, and its colour role.
    QString staticText() const;

Q_SIGNALS:
    void edited(const QString& text);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyEnvironment();
    bool showsStatic() const;

    QLineEdit* m_editor;
    QString m_placeholder;
    Kind m_kind;
    bool m_staticInSnapshot;
};

// The full-width call to action: 15 pt bold white on `accent`, 45.5 high,
// radius 14; dimmed while disabled.
class PrimaryButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PrimaryButton(const QString& title, QWidget* parent = nullptr);
    const QString& title() const { return m_title; }
    void setTitle(const QString& title);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
};

// A plain text button in a palette role. The title is plain text: an "&"
// in it is shown, never taken for a mnemonic.
class TextButton : public QAbstractButton {
    Q_OBJECT
public:
    TextButton(const QString& title, qreal points, std::optional<QFont::Weight> weight, Role role,
               QWidget* parent = nullptr);
    const QString& title() const { return m_title; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    Role m_role;
};

// A checkbox without a label, drawn in the palette's colours.
class CheckBox : public QAbstractButton {
    Q_OBJECT
public:
    explicit CheckBox(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Plain text wrapped over as many lines as it needs, with extra space
// between lines, its lines aligned as asked; its height follows its width.
class WrappedText : public QWidget {
    Q_OBJECT
public:
    WrappedText(const QString& text, const QFont& font, Role role, qreal lineSpacing, Qt::Alignment align,
                qreal opacity = 1, QWidget* parent = nullptr);
    const QString& text() const { return m_text; }
    void setText(const QString& text);
    void setRole(Role role);
    // The width it will be laid out at: its height is then fixed to fit the
    // text, so layouts that do not ask heightForWidth() still give it room.
    void setLayoutWidth(int width);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal layOut(QPainter* painter, qreal width) const;

    QString m_text;
    QFont m_font;
    Role m_role;
    qreal m_lineSpacing;
    Qt::Alignment m_align;
    qreal m_opacity;
    int m_layoutWidth = 0;
};

// A single line of plain text in a palette role.
class Caption : public QWidget {
    Q_OBJECT
public:
    Caption(const QString& text, const QFont& font, Role role, QWidget* parent = nullptr);
    const QString& text() const { return m_text; }
    void setText(const QString& text);
    Role role() const { return m_role; }
    void setRole(Role role);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QFont m_font;
    Role m_role;
};

// The application mark: the "velmo-mark" image, loaded once for the process,
// or a blue square when it is missing; cut to a rounded square.
class VLMark : public QWidget {
    Q_OBJECT
public:
    explicit VLMark(qreal size, QWidget* parent = nullptr);
    // The shared image; null when the resource is missing or unreadable.
    static const QImage& image();
    // Where image() reads from; tests point it elsewhere before first use.
    static QString& resourcePath();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_size;
};

// A rule, "or", a rule.
class Divider : public QWidget {
    Q_OBJECT
public:
    explicit Divider(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The title block of a step: 23 pt heavy title, 13 pt subtitle, 22 below.
QWidget* titleBlock(const QString& title, const QString& subtitle);
// A labelled block: 12 pt semibold label, 6 points, the content; 14 below.
QWidget* labeledField(const QString& label, QWidget* content);
// `content` with the given space above and below.
QWidget* padded(QWidget* content, int above, int below);

} // namespace velmo::signin
