#include "platform/Bitmap.h"

#include <QBitmap>
#include <QImage>

std::optional<QPixmap> LoadBitmap(const QString& path) {
    QPixmap pixmap;
    // Name the format: left to guess, the reader would take a PNG or JPEG that only carries
    // the .bmp name.
    if (!pixmap.load(path, "BMP") || pixmap.isNull())
        return std::nullopt;
    const QImage image = pixmap.toImage();
    const QColor key = image.pixelColor(0, image.height() - 1);
    pixmap.setMask(pixmap.createMaskFromColor(key, Qt::MaskInColor));
    return pixmap;
}
