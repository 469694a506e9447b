#pragma once
// One scrolling page showing the design kit with fixed sample data: a header,
// then the groups Buttons, Inputs, State, Figures, Lists and Overlays, in the
// palette in force (light or dark). Its bound controls keep their own values
// (objectNames "switchOn", "switchOff", "segment", "select", "search",
// "field", "lots"); every other action does nothing. Nothing in the app shows
// it; it is there to look at the kit (tests render it to PNG).
#include <QWidget>

namespace VLDesign {

class Palette;
class VLScroll;

class VLDesignGallery : public QWidget {
    Q_OBJECT
public:
    explicit VLDesignGallery(QWidget* parent = nullptr);

    // The header's second line for a palette: "… Dark." or "… Light.".
    static QString subtitle(const Palette& palette);
    VLScroll* scroll() const { return m_scroll; }
    QWidget* page() const { return m_page; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_page;
    VLScroll* m_scroll;
};

} // namespace VLDesign
