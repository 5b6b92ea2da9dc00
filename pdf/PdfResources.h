#pragma once
// The resources of the PDF writer's pages and pieces (internal to it): one dictionary for
// all of them, with the fonts, the pieces (form objects), the images and the transparency
// states used anywhere in the file.
#include <QHash>
#include <QImage>
#include <QRect>

#include <string>
#include <vector>

namespace Pdf {

struct FontFile;

class Resources {
public:
    // The ExtGState entry of a fill and stroke alpha (fill << 8 | stroke), added when new.
    int alphaEntry(int key);
    // The image entry of that part of an image; -1 when it has none yet.
    int findImage(qint64 cacheKey, const QRect& source) const;
    int addImage(int object, qint64 cacheKey, const QRect& source);
    int addPiece(int object);
    int pieceCount() const { return int(pieces_.size()); }

    // The resource dictionary: fonts /F1.. (those used), pieces /X1.., images /I1..,
    // transparency states /G1...
    std::string dictionary(const std::vector<FontFile>& fonts) const;

private:
    struct ImageKey {
        qint64 cacheKey;
        QRect source;
        int id;
    };
    std::vector<int> pieces_;   // form objects
    std::vector<int> images_;   // image objects
    std::vector<ImageKey> imageIndex_;
    std::vector<int> alphas_;   // ExtGState entries by key
    QHash<int, int> alphaIndex_;
};

// An image's samples as PDF has them: 8-bit RGB, and 8-bit alpha when any pixel is not
// opaque.
struct ImageSamples {
    int width = 0, height = 0;
    std::string rgb, alpha;
    bool hasAlpha = false;
};
ImageSamples imageSamples(const QImage& image);

} // namespace Pdf
