#pragma once
// A container that shows its content in the design module's palette for the
// colour scheme it is shown in, over that palette's window background.
#include <QWidget>

#include "design/Theme.h"

namespace VLDesign {

class VLThemed : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of `content` and lays it out to fill the container.
    explicit VLThemed(QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    ColorScheme scheme() const { return m_scheme; }

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyScheme();

    QWidget* m_content;
    ColorScheme m_scheme = ColorScheme::light;
};

} // namespace VLDesign
