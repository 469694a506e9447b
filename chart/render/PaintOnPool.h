#pragma once
// Painting a layer image on a thread of the global pool. The raster engine
// hands each large batch of a translucent fill (a long antialiased line, a
// band, a shaded box) out to that pool and waits for it: a wake-up and a wait
// per batch, which cost many times the fill itself. On one of the pool's own
// threads it fills in place, to the same pixels.
#include <functional>

namespace velmo::chart {

// Runs `paint` on a free thread of the global pool and waits for it; runs it
// here when no thread is free or this is one. `paint` may only touch what
// the caller lends it (an image, its painter, the data drawn): the calling
// thread waits, so nothing touches them meanwhile.
void paintOnPool(const std::function<void()>& paint);

} // namespace velmo::chart
