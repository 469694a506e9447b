#pragma once
// An upper-case caption over a group of rows: micro font, 0.6 pt letter
// spacing, muted colour, 10 pt in from the leading and trailing edges, 14 pt
// above and 4 below, spanning the width offered with the text at the leading
// edge.
#include <QWidget>

namespace VLDesign {

class SectionLabel : public QWidget {
    Q_OBJECT
public:
    explicit SectionLabel(const QString& text, QWidget* parent = nullptr);

    // The caption as given; it is shown in upper case.
    const QString& text() const { return m_text; }
    void setText(const QString& text);
    // What is drawn: the caption upper-cased by Unicode's own mapping,
    // whatever the user's locale.
    QString shownText() const { return m_text.toUpper(); }
    static QFont font();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

} // namespace VLDesign
