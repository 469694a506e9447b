#pragma once
// The design gallery as its pictures show it: in snapshot mode, 1080 wide and
// as tall as its whole page.
#include "design/EnvironmentValues.h"
#include "design/Palette.h"
#include "design/VLDesignGallery.h"

#include <QApplication>

namespace velmo::test {

inline void showWholeGallery(VLDesign::VLDesignGallery& gallery, const VLDesign::Palette& palette)
{
    VLDesign::Env::palette.set(&gallery, palette);
    VLDesign::Env::snapshotMode.set(&gallery, true);
    gallery.resize(1080, 800);
    gallery.show();
    QApplication::processEvents();
    // Tall enough for the whole page.
    gallery.resize(1080, gallery.page()->sizeHint().height());
    QApplication::processEvents();
}

} // namespace velmo::test
