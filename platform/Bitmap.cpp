#include "platform/Bitmap.h"

#include <QBitmap>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <cstdint>

namespace platform {

namespace {

std::uint32_t Le(const QByteArray& bytes, int at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

// Whether the file holds all the pixel data its header promises. Qt's reader takes a file cut
// short and shows whatever memory held in place of the missing rows, which would differ at each
// start; such a file is one that cannot be read as a bitmap.
bool HoldsItsPixels(const QByteArray& head, qint64 fileSize) {
    constexpr int kFileHeader = 14;
    if (head.size() < kFileHeader + 12 || head[0] != 'B' || head[1] != 'M') {
        return false;
    }
    const std::int64_t pixelsAt = Le(head, 10, 4);
    const std::uint32_t infoSize = Le(head, kFileHeader, 4);
    std::int64_t width = 0, height = 0;
    std::uint32_t planes = 0, bits = 0, compression = 0, imageSize = 0;
    if (infoSize == 12) { // the OS/2 header
        width = Le(head, 18, 2);
        height = Le(head, 20, 2);
        planes = Le(head, 22, 2);
        bits = Le(head, 24, 2);
    } else if (infoSize >= 40 && head.size() >= kFileHeader + 40) {
        width = static_cast<std::int32_t>(Le(head, 18, 4));
        height = static_cast<std::int32_t>(Le(head, 22, 4));
        planes = Le(head, 26, 2);
        bits = Le(head, 28, 2);
        compression = Le(head, 30, 4);
        imageSize = Le(head, 34, 4);
    } else {
        return false;
    }
    const std::int64_t rows = height < 0 ? -height : height;
    if (width <= 0 || rows == 0 || planes != 1 || pixelsAt > fileSize) {
        return false;
    }
    const std::int64_t available = fileSize - pixelsAt;
    switch (compression) {
    case 0: // uncompressed
    case 3: // bit fields
    {
        if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
            return false;
        }
        // Rows are padded to four bytes; compared by division so that no product overflows.
        const std::int64_t rowBytes = (width * bits + 31) / 32 * 4;
        return available / rowBytes >= rows;
    }
    case 1: // run-length coded, 8 and 4 bits: no fixed size, so the header's own must be kept
    case 2:
        return imageSize > 0 && imageSize <= available;
    default:
        return false;
    }
}

} // namespace

std::optional<QPixmap> LoadBitmap(const QString& path) {
    // Only a regular file: opening a pipe put in the picture's place would never return.
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    if (!HoldsItsPixels(bytes, bytes.size())) {
        return std::nullopt;
    }
    QPixmap pixmap;
    // Name the format: left to guess, the reader would take a PNG or JPEG that only carries
    // the .bmp name.
    if (!pixmap.loadFromData(bytes, "BMP") || pixmap.isNull()) {
        return std::nullopt;
    }
    const QImage image = pixmap.toImage();
    const QColor key = image.pixelColor(0, image.height() - 1);
    pixmap.setMask(pixmap.createMaskFromColor(key, Qt::MaskInColor));
    return pixmap;
}

} // namespace platform
