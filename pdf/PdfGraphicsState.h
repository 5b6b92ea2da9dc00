#pragma once
// The graphics state as the page contents have set it (internal to the PDF writer).
#include <QRgb>

#include <string>

namespace Pdf {

// What the contents have set so far, so that only changes are written. "Unknown" values
// force the next use to set them.
struct GState {
    bool fillKnown = false, strokeKnown = false;
    QRgb fill = 0, stroke = 0;
    int alpha = 0xFFFF;   // fill alpha << 8 | stroke alpha, 0..255 each
    long long lineWidth = -1;   // 1/100 device pixel
    int cap = -1, join = -1;
    long long miter = -1;
    bool dashKnown = false;
    std::string dash;
    int font = -1;
    double size = 0;
};

} // namespace Pdf
